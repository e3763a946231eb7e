// Window tests check for leaks once every test has run, before the process exits.
//
// The check at exit stops the world while the software GL driver's threads wind down, and its
// tracer now and then crashes there ("Tracer caught signal 11") after the tests have passed.
// Checked here, the driver's threads are parked and the check finds the same leaks; the one at
// exit is then skipped.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class leak_check_before_exit : public ::testing::Environment {
public:
    void TearDown() override
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check();
#endif
    }
};

::testing::Environment* const s_leak_check = ::testing::AddGlobalTestEnvironment(new leak_check_before_exit);

}  // namespace
