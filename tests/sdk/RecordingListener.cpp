/*
 * Turns each SDK record into one line of name=value pairs in a fixed order, which the tests
 * compare literally. Text fields go through Quote; booleans and numbers are printed bare.
 */
#include "RecordingListener.h"

#include <fmt/format.h>

namespace zorvik::sdk_testing {

std::string Quote(const zorviksdk::Text& text) {
    // Nothing inside the text is escaped, so s"q comes out as "s"q". An absent text gives null
    // without quotes, which stays distinct from the text "null" and from the empty text "".
    return text ? fmt::format("\"{}\"", *text) : "null";
}

std::string Render(const zorviksdk::ErrorInfo& info) {
    return fmt::format("(msg={})", Quote(info.msg));
}

std::string Render(const zorviksdk::UserInfo& info) {
    return fmt::format("(userId={}, userName={}, vsign={}, time={})", Quote(info.userId),
                       Quote(info.userName), Quote(info.vsign), Quote(info.time));
}

std::string Render(const zorviksdk::PayCallBackInfo& info) {
    return fmt::format("(orderId={}, productId={}, msg={})", Quote(info.orderId), Quote(info.productId),
                       Quote(info.msg));
}

std::string Render(const zorviksdk::RealNameStatusInfo& info) {
    return fmt::format("(isReal={}, isAdult={}, age={})", info.isReal, info.isAdult, info.age);
}

std::string Render(const zorviksdk::AdInfo& info) {
    return fmt::format("(msg={}, placementId={}, isDisconnected={})", Quote(info.msg),
                       Quote(info.placementId), info.isDisconnected);
}

std::string Render(const zorviksdk::ArchivesInfo& info) {
    return fmt::format("(downloadAddress={}, filePath={})", Quote(info.downloadAddress),
                       Quote(info.filePath));
}

} // namespace zorvik::sdk_testing
