#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

namespace platform::ui::bench {

// Which allocator the figures were taken with: the programs that build views run on jemalloc
// (bm_use_view_allocator), other builds on glibc's.
inline void addAllocatorContext() {
    benchmark::AddCustomContext("allocator",
                                dlsym(RTLD_DEFAULT, "mallctl") ? "jemalloc" : "glibc malloc");
}

}  // namespace platform::ui::bench

// BENCHMARK_MAIN with the allocator in the context.
#define BM_VIEW_BENCHMARK_MAIN()                                          \
    int main(int argc, char** argv) {                                     \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        platform::ui::bench::addAllocatorContext();                       \
        benchmark::RunSpecifiedBenchmarks();                              \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
