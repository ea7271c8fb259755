// The main of the benchmark programs: a private home, the host's application object under the
// offscreen platform, then Google Benchmark with its own command-line flags.

#include "kbenchhost.h"
#include "kvesktestenv.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    prepareBenchProcess();
    benchmark::Initialize(&argc, argv);
    KVeskApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
