// The policy tests make their keys and chains at test time with the helper
// the trust tests use; it is compiled into this test program from there so
// that both stay one implementation.
#include "tests/platform/security/TestCertificates.cpp"  // NOLINT(bugprone-suspicious-include)
