#pragma once

// Runs a test once per kernel set (baseline, AVX2, AVX-512) of both runtimes, skipping, with a
// reported skip, a set this processor lacks. The AIDA-X set is process-wide: it is switched for
// the test and put back after it.

#include "neural/aida/AidaKernels.h"
#include "neural/nam/NamKernels.h"

#include <gtest/gtest.h>

#include <string>

namespace kernel_test
{
struct KernelSet
{
    const char* name;
    neural::NamKernelPath nam;
    const neural::aida::KernelSet* (*aida)();
};

inline const neural::aida::KernelSet* aidaBaseline() { return &neural::aida::baselineKernels(); }

inline const KernelSet everyKernelSet[] = {
    {"Baseline", neural::NamKernelPath::Baseline, aidaBaseline},
    {"Avx2", neural::NamKernelPath::Avx2, neural::aida::avx2Kernels},
    {"Avx512", neural::NamKernelPath::Avx512, neural::aida::avx512Kernels},
};

class OnEveryKernelSet : public testing::TestWithParam<KernelSet>
{
protected:
    void SetUp() override
    {
        const auto* aida = GetParam().aida();
        if (!neural::namKernelsSupported(GetParam().nam) || aida == nullptr)
            GTEST_SKIP() << "this processor does not run the " << GetParam().name << " kernels";
        neural::aida::useKernels(*aida);
    }

    void TearDown() override { neural::aida::useKernels(neural::aida::bestKernels()); }

    neural::NamKernelPath namPath() const { return GetParam().nam; }
};

inline std::string kernelSetName(const testing::TestParamInfo<KernelSet>& info) { return info.param.name; }
} // namespace kernel_test

#define INSTANTIATE_ON_EVERY_KERNEL_SET(suite)                                                     \
    INSTANTIATE_TEST_SUITE_P(KernelSets, suite, testing::ValuesIn(kernel_test::everyKernelSet),    \
                             kernel_test::kernelSetName)
