#pragma once
// Which sanitizer a test is built with, for the tests that cannot run
// under one: ZELK_TEST_ASAN (AddressSanitizer, whose allocator and shadow
// memory stand in for the C library's), ZELK_TEST_TSAN (ThreadSanitizer).

#if defined(__SANITIZE_ADDRESS__)
#define ZELK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ZELK_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELK_TEST_TSAN 1
#endif
#endif
