// A minimal host written for the tests: builds request frames, cuts them
// into reports the way the host does (without clearing the report buffer
// between reports), and reads replies back. Deliberately separate from the
// reader library's own frame code so that the two check each other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/bytes.h"
#include "sim/reader_sim.h"

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

inline std::uint8_t xorRange(const Bytes& b, std::size_t from, std::size_t to) {
    std::uint8_t x = 0;
    for (std::size_t i = from; i < to; ++i) x ^= b[i];
    return x;
}

// 00 02 08 00 L(2) body check, where L defaults to the body size and the
// check byte covers offset 2 through the last body byte.
inline Bytes frame(const Bytes& body, int lengthField = -1) {
    const std::size_t l = lengthField < 0 ? body.size() : static_cast<std::size_t>(lengthField);
    Bytes f = {0x00, 0x02, 0x08, 0x00, static_cast<std::uint8_t>(l & 0xFF), static_cast<std::uint8_t>(l >> 8)};
    platform::appendBytes(f, body.begin(), body.end());
    f.push_back(xorRange(f, 2, f.size()));
    return f;
}

// The reports a frame travels in. `fill` is what the report buffer held
// before the first report: bytes behind the data of the last report are
// left over from earlier ones, as the host leaves them.
inline std::vector<sim::Report> split(Bytes f, std::uint8_t fill = 0x00) {
    std::vector<sim::Report> out;
    sim::Report r;
    r.fill(fill);
    if (f.size() <= 33) {
        r.fill(0);
        std::copy(f.begin(), f.end(), r.begin());
        out.push_back(r);
        return out;
    }
    f[1] = 0x82;
    std::copy(f.begin(), f.begin() + 33, r.begin());
    out.push_back(r);
    std::size_t done = 33;
    while (f.size() - done > 31) {
        r[0] = 0x00;
        r[1] = 0x82;
        std::copy(f.begin() + done, f.begin() + done + 31, r.begin() + 2);
        out.push_back(r);
        done += 31;
    }
    r[0] = 0x00;
    r[1] = 0x02;
    std::copy(f.begin() + done, f.end(), r.begin() + 2);
    out.push_back(r);
    return out;
}

inline void send(sim::ReaderSim& sim, const Bytes& f, std::uint8_t fill = 0x00) {
    for (const auto& r : split(f, fill)) sim.setFeature(r.data());
}

struct HostReply {
    std::uint8_t status = 0xEE;
    Bytes data;
    int fetches = 0;
    std::vector<sim::Report> reports;
};

// Reads a reply as the host's long-form reader does: polls while busy (at
// most `maxBusy` times), then follows the markers.
inline HostReply fetchLong(sim::ReaderSim& sim, int maxBusy = 50) {
    HostReply h;
    sim::Report r{};
    auto get = [&] {
        r.fill(0);
        sim.getFeature(r.data());
        ++h.fetches;
        h.reports.push_back(r);
    };
    get();
    for (int i = 0; i < maxBusy && r[3] == 0x16; ++i) get();
    h.status = r[3];
    if (r[1] == 0x02) {
        const std::size_t n = r[4];
        h.data.assign(r.begin() + 6, r.begin() + 6 + std::min<std::size_t>(n, 27));
        return h;
    }
    if (r[1] != 0x82) return h;
    std::size_t n = r[4] | (r[5] << 8);
    h.data.assign(r.begin() + 6, r.end());
    std::size_t left = n > 27 ? n - 27 : 0;
    while (left > 31) {
        get();
        h.data.insert(h.data.end(), r.begin() + 2, r.end());
        left -= 31;
    }
    get();
    h.data.insert(h.data.end(), r.begin() + 2, r.begin() + 2 + static_cast<std::ptrdiff_t>(left));
    h.data.resize(n);
    return h;
}

// Reads a short-form reply (power-on): one report, length in byte 4,
// data from byte 5.
inline HostReply fetchShort(sim::ReaderSim& sim) {
    HostReply h;
    sim::Report r{};
    sim.getFeature(r.data());
    h.fetches = 1;
    h.reports.push_back(r);
    h.status = r[3];
    h.data.assign(r.begin() + 5, r.begin() + 5 + std::min<std::size_t>(r[4], 28));
    return h;
}

// Cold (0x74, mode 0x13) or warm (0x75, mode 0x40) reset of a slot; the reply
// data is the answer to reset.
inline HostReply powerOn(sim::ReaderSim& sim, std::uint8_t slot, bool cold = true) {
    send(sim, frame({static_cast<std::uint8_t>(cold ? 0x74 : 0x75), slot, static_cast<std::uint8_t>(cold ? 0x13 : 0x40)}));
    return fetchShort(sim);
}

// One APDU through ICC_Reader_Application's frame (0x72, slot, 0x00, APDU).
inline HostReply transmit(sim::ReaderSim& sim, std::uint8_t slot, const Bytes& apdu, std::uint8_t code = 0x72) {
    Bytes body = {code, slot, 0x00};
    body.insert(body.end(), apdu.begin(), apdu.end());
    send(sim, frame(body));
    return fetchLong(sim);
}

inline Bytes seq(std::size_t n, std::uint8_t start = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
    return b;
}

}  // namespace simtest
