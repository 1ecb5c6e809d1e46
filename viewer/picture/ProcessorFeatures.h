// Which vector instructions beyond its baseline the processor running the program has, asked
// once each: the frame code takes its vector paths only where they are there.
#pragma once

namespace stashwick::processor {

#if defined(__x86_64__) || defined(__i386__)
inline bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
inline bool hasSsse3()
{
    return false;
}

inline bool hasAvx2()
{
    return false;
}
#endif

} // namespace stashwick::processor
