// On Linux the reader is a hidraw node: whether it is there, whose it is,
// and whether the udev rule that gives it to the user is installed.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doctor.h"
#include "doctor_ports.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRuleName = "60-vomek-reader.rules";
const char* const kRuleDirs[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                 "/lib/udev/rules.d"};

struct Node {
    std::string path;
    unsigned vendor = 0, product = 0;
};

// hidraw nodes with the USB identity sysfs gives them ("HID_ID=0003:0000072F:000090D5").
std::vector<Node> hidrawNodes() {
    std::vector<Node> nodes;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/sys/class/hidraw", ec)) {
        Node n;
        n.path = "/dev/" + e.path().filename().string();
        std::ifstream uevent(e.path() / "device" / "uevent");
        std::string line;
        while (std::getline(uevent, line)) {
            unsigned bus = 0;
            if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &n.vendor, &n.product) == 3) break;
        }
        nodes.push_back(n);
    }
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.path < b.path; });
    return nodes;
}

// "crw-rw---- root:plugdev" of a device node.
std::string ownerAndMode(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "(no device node)";
    std::string mode = S_ISCHR(st.st_mode) ? "c" : "-";
    const char* letters = "rwxrwxrwx";
    for (int bit = 8; bit >= 0; --bit) mode += (st.st_mode & (1u << bit)) ? letters[8 - bit] : '-';
    const passwd* user = getpwuid(st.st_uid);
    const group* grp = getgrgid(st.st_gid);
    return mode + " " + (user ? user->pw_name : std::to_string(st.st_uid)) + ":" +
           (grp ? grp->gr_name : std::to_string(st.st_gid));
}

std::string installedRule() {
    for (const char* dir : kRuleDirs) {
        const std::string path = std::string(dir) + "/" + kRuleName;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

}  // namespace

int doctor() {
    std::puts("qxrun --doctor: the reader on USB (Linux)");
    std::puts("Reader identities and the port names that open them:");
    for (const ReaderIdentity& id : kReaderIdentities)
        std::printf("  %04X:%04X  %s  (%s)\n", id.vendor, id.product, id.port, id.other);

    std::puts("hidraw nodes of these identities:");
    int present = 0, refused = 0;
    for (const Node& n : hidrawNodes()) {
        for (const ReaderIdentity& id : kReaderIdentities) {
            if (n.vendor != id.vendor || n.product != id.product) continue;
            ++present;
            const bool usable = access(n.path.c_str(), R_OK | W_OK) == 0;
            if (!usable) ++refused;
            std::printf("  %s  %04X:%04X  %s  port %s  %s\n", n.path.c_str(), n.vendor, n.product,
                        ownerAndMode(n.path).c_str(), id.port,
                        usable ? "you may open it" : "you may NOT open it");
        }
    }
    if (present == 0) std::puts("  none");

    const std::string rule = installedRule();
    if (rule.empty())
        std::printf("udev rule: %s is not installed (looked in /etc/udev/rules.d and /usr/lib/udev/rules.d)\n",
                    kRuleName);
    else
        std::printf("udev rule: installed as %s\n", rule.c_str());
    if (const char* sim = std::getenv("QX_SIM_ADDR"))
        std::printf("QX_SIM_ADDR=%s: the simulator daemon's readers are listed after the hidraw nodes\n", sim);

    const unsigned opened = tryPorts();

    std::puts("What to do:");
    if (present == 0 && opened == 0)
        std::puts("  - No reader is plugged in (lsusb lists it as 072f:90d5, 072e:90d4 or 372f:b0d5): plug it in.\n"
                  "    Without one, use the simulated reader: qxrun --sim ..., or qx-simd with QX_SIM_ADDR.");
    if (refused > 0 && rule.empty())
        std::printf("  - Install the udev rule as root: cp %s /etc/udev/rules.d/ && udevadm control --reload &&\n"
                    "    udevadm trigger (the package installs it in /usr/lib/udev/rules.d/), then plug the reader\n"
                    "    in again.\n",
                    kRuleName);
    if (refused > 0)
        std::puts("  - The rule gives the reader to the user at the machine's seat. A counter application that\n"
                  "    runs as a service or in a remote session has no seat: use the rule's group variant (see\n"
                  "    the rule file) and add that user to the group.");
    return adviseOnPorts(opened);
}
