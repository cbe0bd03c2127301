// KESTRO_SANITIZED_BUILD: 1 in a build with AddressSanitizer or ThreadSanitizer (GCC and clang
// announce them differently), for the tests that shorten their work or cannot run there.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KESTRO_SANITIZED_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define KESTRO_SANITIZED_BUILD 1
 #endif
#endif
#ifndef KESTRO_SANITIZED_BUILD
 #define KESTRO_SANITIZED_BUILD 0
#endif
