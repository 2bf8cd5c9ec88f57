#include "common/SharedLibrary.h"

#include <gtest/gtest.h>

using namespace velmo;

namespace {

// A library opened on first use says plainly what is missing: the library and the package
// that installs it, or the name it lacks; what it has is called like any function.
TEST(SharedLibraryTest, OpensResolvesAndSaysWhatIsMissing)
{
    SharedLibrary missing("libvelmo-absent.so.0", "velmo-absent");
    EXPECT_FALSE(missing.isUsable());
    EXPECT_NE(missing.error().find("libvelmo-absent.so.0"), std::string::npos) << missing.error();
    EXPECT_NE(missing.error().find("install velmo-absent"), std::string::npos) << missing.error();
    double (*cosine)(double) = nullptr;
    missing.resolve(cosine, "cos");
    EXPECT_EQ(cosine, nullptr);

    SharedLibrary maths("libm.so.6", "libc6");
    maths.resolve(cosine, "cos");
    ASSERT_TRUE(maths.isUsable()) << maths.error();
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);

    void (*absent)() = nullptr;
    maths.resolve(absent, "velmo_no_such_function");
    EXPECT_EQ(absent, nullptr);
    EXPECT_FALSE(maths.isUsable());
    EXPECT_EQ(maths.error(), "libm.so.6 lacks velmo_no_such_function");
}

} // namespace
