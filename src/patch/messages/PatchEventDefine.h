#pragma once

#include "runtime/kit/EventBus.h"

#include <cstdint>
#include <string>

namespace zorvik {

// What the patch states report; the patch window shows it.
class PatchEventDefine {
public:
    class InitializeFailed : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };

    class PatchStatesChange : public kit::IEventMessage {
    public:
        std::string Tips;
        static void SendEventMessage(std::string tips);
    };

    class FoundUpdateFiles : public kit::IEventMessage {
    public:
        std::int32_t TotalCount = 0;
        // A 32-bit size would stop at 2147483647 bytes, just under 2 GiB.
        std::int64_t TotalSizeBytes = 0;
        static void SendEventMessage(std::int32_t totalCount, std::int64_t totalSizeBytes);
    };

    // Both totals travel with the current values, so a listener can show progress such as 3 of 12
    // files from this message alone, without remembering FoundUpdateFiles.
    class DownloadProgressUpdate : public kit::IEventMessage {
    public:
        std::int32_t TotalDownloadCount = 0;
        std::int32_t CurrentDownloadCount = 0;
        std::int64_t TotalDownloadSizeBytes = 0;
        std::int64_t CurrentDownloadSizeBytes = 0;
        static void SendEventMessage(std::int32_t totalDownloadCount, std::int32_t currentDownloadCount,
                                     std::int64_t totalDownloadSizeBytes,
                                     std::int64_t currentDownloadSizeBytes);
    };

    class NeedVersionFoceUpdate : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };

    class PackageVersionUpdateFailed : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };

    class PatchManifestUpdateFailed : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };

    class WebFileDownloadFailed : public kit::IEventMessage {
    public:
        // The message owns both strings, and they end with it.
        std::string FileName;
        std::string Error;
        static void SendEventMessage(std::string fileName, std::string error);
    };
};

} // namespace zorvik
