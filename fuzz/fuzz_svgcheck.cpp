/*
 * Builds a libFuzzer target that aborts when svgCheck returns a non-empty failure.
 */
#include "kfuzzchecks.h"
#include "kfuzzenv.h"

KVESK_FUZZ_TARGET(KFuzzChecks::svgCheck)
