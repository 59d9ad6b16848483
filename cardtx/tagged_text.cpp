#include "cardtx/tagged_text.h"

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
