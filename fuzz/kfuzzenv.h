#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The process a fuzz target runs in: a private home in a temporary folder (settings are written
// there), the offscreen platform and one application object for the whole run.
namespace KFuzzEnv {

void init(const char* programName);
// Ends the run with the failure as a crash, so the fuzzer keeps the input.
void require(const QString& failure);

} // namespace KFuzzEnv

// The two entry points of a libFuzzer target around one of the KFuzzChecks.
#define KVESK_FUZZ_TARGET(check)                                                                   \
    extern "C" int LLVMFuzzerInitialize(int*, char*** argv)                                        \
    {                                                                                              \
        KFuzzEnv::init((*argv)[0]);                                                                \
        return 0;                                                                                  \
    }                                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                        \
    {                                                                                              \
        KFuzzEnv::require(check(QByteArray(reinterpret_cast<const char*>(data), int(size))));      \
        return 0;                                                                                  \
    }
