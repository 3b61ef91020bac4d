// The golden comparison of the picture tests, apart from the PNG coder so that the tools that
// write goldens link without the test framework.
#include "Tests/Support/Png.h"

::testing::AssertionResult ImageMatchesGolden(const RgbImage& got, const std::string& goldenPath,
                                              const std::string& failedPath)
{
    RgbImage golden;
    if (!PngRead(goldenPath, &golden))
        return ::testing::AssertionFailure() << "cannot read " << goldenPath;
    const size_t total = (size_t)golden.width * golden.height;
    const size_t differing = ImageCountDiffering(got, golden, 2);
    if (differing * 200 <= total)
        return ::testing::AssertionSuccess();
    PngWrite(failedPath, got);
    return ::testing::AssertionFailure() << goldenPath << ": " << differing << " of " << total
                                         << " pixels differ; the picture is in " << failedPath;
}
