#include "cardtx/call.h"

#include <cstring>

#include "cardtx/texts.h"

namespace trelda {
namespace {

// Copies a fixed text and its terminator; the caller's buffers hold every
// fixed text of this library.
void copyOut(char* dst, const char* text) { std::memcpy(dst, text, std::strlen(text) + 1); }

}  // namespace

TextBuilder& TextBuilder::set(std::string_view text) {
    text_.clear();
    overflowed_ = false;
    return append(text);
}

TextBuilder& TextBuilder::append(std::string_view text) {
    written_ = true;
    if (overflowed_ || text.size() >= capacity_ - text_.size()) {
        overflowed_ = true;
        return *this;
    }
    text_.append(text);
    return *this;
}

TextBuilder& TextBuilder::element(std::string_view name, std::string_view value) {
    append("<").append(name).append(">").append(value);
    return append("</").append(name).append(">");
}

void TextBuilder::reset() {
    text_.clear();
    written_ = overflowed_ = false;
}

Call::Call(std::string input, int code, std::size_t dataCapacity, std::size_t msgCapacity)
    : code_(code), input_(std::move(input)), data_(dataCapacity), msg_(msgCapacity) {}

int Call::fail(std::string_view message, int status) {
    data_.set(kFailureEnvelope);
    return failLeavingData(message, status);
}

int Call::failLeavingData(std::string_view message, int status) {
    msg_.set(message);
    return status;
}

int Call::failWithResult(int readerResult) { return failLeavingData(std::to_string(readerResult)); }

int Call::handBack(int status, char* data, char* msg) const {
    if (data_.overflowed() || msg_.overflowed()) {
        copyOut(data, kFailureEnvelope);
        copyOut(msg, text::kResultTooLong);
        return kFailed;
    }
    if (data_.written()) std::memcpy(data, data_.text().c_str(), data_.text().size() + 1);
    if (msg_.written()) std::memcpy(msg, msg_.text().c_str(), msg_.text().size() + 1);
    return status;
}

int runCall(TransactionHandler handler, int code, std::size_t dataCapacity, char* data, char* msg) noexcept {
    try {
        Call call(data, code, dataCapacity);
        return call.handBack(handler(call), data, msg);
    } catch (...) {
        return failInternally(data, msg);
    }
}

int failInternally(char* data, char* msg) noexcept {
    copyOut(data, kFailureEnvelope);
    copyOut(msg, text::kInternalError);
    return kFailed;
}

}  // namespace trelda
