// The shipped program, and with it every installer bundled from it, must run
// on a machine that has nothing but the C library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The shared objects that `ldd` lists for `program`, by name.
std::vector<std::string> needed_libraries(const std::string& program) {
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("ldd '" + program + "' 2>&1").c_str(), "r"), pclose);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    std::vector<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        if (const auto slash = name.rfind('/'); slash != std::string::npos)
            name = name.substr(slash + 1);  // the loader is listed by its path
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

TEST(SelfContainedTest, ProgramNeedsOnlyTheCLibrary) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer builds link their own run-time libraries; ./dev.sh test checks "
                    "the release build";
#endif
    // The C library with its parts (the maths, threads and loading
    // libraries of glibc), the kernel's virtual object and the loader.
    const std::set<std::string> c_library = {"linux-vdso.so.1",     "libc.so.6",  "libm.so.6",
                                             "libpthread.so.0",     "libdl.so.2", "librt.so.1",
                                             "ld-linux-x86-64.so.2"};
    const std::vector<std::string> needed =
        needed_libraries(VALDEX_BUILD_DIR "/src/valdex/cli/valdex");
    ASSERT_THAT(needed, ::testing::Contains("libc.so.6"));
    for (const std::string& name : needed) EXPECT_TRUE(c_library.count(name)) << name;
}

}  // namespace
