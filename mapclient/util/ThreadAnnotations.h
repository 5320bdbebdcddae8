#pragma once

// Clang's thread-safety attributes, checked by a build with -Wthread-safety;
// empty for other compilers. The locking rules of a class are written with
// them next to its fields and functions:
//   GUARDED_BY(mu)     a field read or written only while mu is held
//   PT_GUARDED_BY(mu)  what a pointer field points at is guarded so
//   REQUIRES(mu)       the caller holds mu
//   EXCLUDES(mu)       the caller must not hold mu (the function takes it, or
//                      waits for a thread that does)
//   ACQUIRE/RELEASE    the function takes or gives back a capability
//   CAPABILITY, SCOPED_CAPABILITY  mark lock types and their holders
//   RETURN_CAPABILITY(mu)  the function returns a reference to mu
//   NO_THREAD_SAFETY_ANALYSIS  the function is not checked; say why beside it

#if defined(__clang__)
#define MC_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MC_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) MC_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY MC_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) MC_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) MC_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) MC_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MC_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) MC_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MC_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) MC_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS MC_THREAD_ANNOTATION(no_thread_safety_analysis)
