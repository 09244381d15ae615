#pragma once
// Clang thread-safety annotations (checked with -Wthread-safety in the clang build;
// other compilers ignore them). Mark a field LUMO_GUARDED_BY(mu_) and the compiler
// refuses code that touches it without holding mu_; mark a function
// LUMO_REQUIRES(mu_) when its callers must hold the lock.

#if defined(__clang__)
#define LUMO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define LUMO_THREAD_ANNOTATION(x)
#endif

#define LUMO_CAPABILITY(name) LUMO_THREAD_ANNOTATION(capability(name))
#define LUMO_SCOPED_CAPABILITY LUMO_THREAD_ANNOTATION(scoped_lockable)
#define LUMO_GUARDED_BY(x) LUMO_THREAD_ANNOTATION(guarded_by(x))
#define LUMO_PT_GUARDED_BY(x) LUMO_THREAD_ANNOTATION(pt_guarded_by(x))
#define LUMO_REQUIRES(...) LUMO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define LUMO_EXCLUDES(...) LUMO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define LUMO_REQUIRES_SHARED(...) LUMO_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define LUMO_ACQUIRE(...) LUMO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define LUMO_ACQUIRE_SHARED(...) LUMO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define LUMO_RELEASE_SHARED(...) LUMO_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define LUMO_RELEASE(...) LUMO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define LUMO_TRY_ACQUIRE(...) LUMO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define LUMO_ASSERT_CAPABILITY(x) LUMO_THREAD_ANNOTATION(assert_capability(x))
#define LUMO_RETURN_CAPABILITY(x) LUMO_THREAD_ANNOTATION(lock_returned(x))
#define LUMO_NO_THREAD_SAFETY_ANALYSIS LUMO_THREAD_ANNOTATION(no_thread_safety_analysis)
