#include "cardtx/tagged_text.h"

#include <climits>

namespace trelda {

std::string textBetween(const std::string& text, const std::string& open, const std::string& close) {
    std::size_t a = text.find(open);
    if (a == std::string::npos) return {};
    a += open.size();
    std::size_t b = text.find(close, a);
    if (b == std::string::npos) return {};
    return text.substr(a, b - a);
}

bool nextElement(const std::string& text, std::size_t& pos, std::string& name) {
    std::size_t a = text.find('<', pos);
    if (a == std::string::npos) return false;
    std::size_t b = text.find('>', a);
    if (b == std::string::npos) return false;
    name = text.substr(a + 1, b - a - 1);
    pos = b + 1;
    return true;
}

bool nextItem(const std::string& text, std::size_t& pos, int& number, std::string& value) {
    std::string name;
    if (!nextElement(text, pos, name)) return false;
    number = -1;
    if (name.size() >= 2 && name[0] == 'C' && name.size() <= 6) {
        int n = 0;
        bool digits = true;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') digits = false;
            else n = n * 10 + (name[i] - '0');
        }
        if (digits) number = n;
    }
    std::size_t end = text.find('<', pos);
    value = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos) {
        pos = text.size();
        return true;
    }
    std::size_t close = text.find('>', end);
    pos = close == std::string::npos ? text.size() : close + 1;
    return true;
}

int decimalValue(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

ItemPath itemPathOf(const std::string& input) {
    ItemPath path;
    std::size_t at = 0, lt = 0, gt = 0;
    // The next "<" and the ">" after it, from `at` on.
    auto pair = [&] {
        lt = input.find('<', at);
        gt = lt == std::string::npos ? lt : input.find('>', lt + 1);
        if (gt == std::string::npos) return false;
        at = gt + 1;
        return true;
    };
    if (!pair()) return path;
    path.df = input.substr(lt + 1, gt - lt - 1);
    if (!pair()) return path;
    path.ef = input.substr(lt + 1, gt - lt - 1);
    if (!pair()) return path;
    if (lt + 2 < gt) path.item = decimalValue(input.substr(lt + 2, gt - lt - 2).c_str());
    return path;
}

bool valueAfterTag(const std::string& text, const std::string& tag, std::size_t length, std::string& value) {
    std::size_t at = text.find(tag);
    if (at == std::string::npos) return false;
    value = text.substr(at + tag.size(), length);
    return true;
}

std::vector<std::string> elementValues(const std::string& text) {
    std::vector<std::string> values;
    std::size_t pos = 0;
    std::string name;
    while (nextElement(text, pos, name)) {
        if (!name.empty() && name[0] == '/') continue;
        std::size_t end = text.find('<', pos);
        // Only elements that hold a value: a container's "value" is followed
        // by another opening element.
        if (end == std::string::npos || text.compare(end, 2, "</") != 0) continue;
        values.push_back(text.substr(pos, end - pos));
    }
    return values;
}

}  // namespace trelda
