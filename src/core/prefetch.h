#pragma once

// A hint that the line at p is about to be written: fetched for ownership, so the
// store that follows does not wait a second time when another core wrote the line
// last (the collector thread frees what the main thread makes again). The compiler
// turns __builtin_prefetch(p, 1) into a read prefetch for baseline x86-64, which has
// no write prefetch to name; PREFETCHW is in every AMD64 processor and runs as a
// no-op hint on the older Intel ones that lack it.
[[gnu::always_inline]] inline void PrefetchForWrite(const void* p)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}
