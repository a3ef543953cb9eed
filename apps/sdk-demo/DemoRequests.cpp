#include "DemoRequests.h"

namespace zorvik {

const std::vector<DemoRequest>& DemoRequests() {
    // Built on the first call and never changed, so callers may keep the reference or an index
    // into it. Keys must differ from each other and from f, which the terminal screen takes before
    // it looks here.
    static const std::vector<DemoRequest> requests = {
        {'i', "init", [](ZorvikGameDemo& d) { d.init(); }},
        {'l', "login", [](ZorvikGameDemo& d) { d.login(); }},
        {'o', "logout", [](ZorvikGameDemo& d) { d.logout(); }},
        {'x', "exit", [](ZorvikGameDemo& d) { d.exit(); }},
        {'r', "submitRoleInfo", [](ZorvikGameDemo& d) { d.submitRoleInfo(); }},
        {'p', "pay", [](ZorvikGameDemo& d) { d.pay(); }},
        {'u', "openUserCenter", [](ZorvikGameDemo& d) { d.openUserCenter(); }},
        {'a', "playRewardedAd", [](ZorvikGameDemo& d) { d.playRewardedAd(); }},
        {'s', "playInsterstitialAd", [](ZorvikGameDemo& d) { d.playInsterstitialAd(); }},
        {'w', "uploadArchivesFile", [](ZorvikGameDemo& d) { d.uploadArchivesFile(); }},
        {'d', "downloadArchivesFile", [](ZorvikGameDemo& d) { d.downloadArchivesFile(); }},
        {'c', "closeRightAgeFloatView", [](ZorvikGameDemo& d) { d.closeRightAgeFloatView(); }},
        {'k', "setAccountChangeClose", [](ZorvikGameDemo& d) { d.setAccountChangeClose(); }},
        {'g', "submitGameProgressPoint", [](ZorvikGameDemo& d) { d.submitGameProgressPoint(); }},
    };
    return requests;
}

} // namespace zorvik
