#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvik::zorviksdk {

// A text of the SDK's records: absent (nullopt) is not the same as empty. An absent request argument reaches
// the native side as a null reference.
using Text = std::optional<std::string>;

// Role report, the argument of submitRoleInfo; its fields go to the native side in this order.
struct RoleInfo {
    Text scene;
    Text roleId;
    Text roleName;
    Text roleLevel;
    Text serverId;
    Text serverName;
    Text vipLevel;
    Text power;
    Text createTime;
    Text balance;
    Text currency;
};

// Purchase order, the argument of pay; the fifteen texts go to the native side in this order, the two flags
// stay on this side.
struct PayInfo {
    Text productId;
    Text orderId;
    Text channel;
    Text extraInfo;
    Text productName;
    Text productDesc;
    Text roleId;
    Text roleName;
    Text roleLevel;
    Text serverId;
    Text serverName;
    Text vipLevel;
    Text power;
    Text balance;
    Text currency;
    bool onlyClientVerify = false;
    bool needResultTips = false;
};

// The native side's failure message.
struct ErrorInfo {
    Text msg;
};

struct UserInfo {
    Text userId;
    Text userName;
    // Login signature.
    Text vsign;
    // Login time.
    Text time;
};

struct PayCallBackInfo {
    Text orderId;
    Text productId;
    Text msg;
};

struct RealNameStatusInfo {
    // The user has completed real-name verification.
    bool isReal = false;
    bool isAdult = false;
    // Years.
    std::int32_t age = 0;
};

struct AdInfo {
    Text msg;
    Text placementId;
    // The device has no network.
    bool isDisconnected = false;
};

struct ArchivesInfo {
    // Where the cloud archive can be fetched.
    Text downloadAddress;
    // Local path of the archive file.
    Text filePath;
};

} // namespace zorvik::zorviksdk
