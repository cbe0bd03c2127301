/* A maths library that is deliberately wrong: LD_PRELOADed, it replaces every inexact function of
 * the C library's maths that the plug-in's binaries import with one whose result is the C
 * library's own, moved by one ulp (KESTRO_WRONG_MATHS_ULPS sets another count). A render whose
 * bits do not change under it depends on IEEE arithmetic alone, not on whichever maths library
 * the machine has.
 *
 * Exact functions (sqrt, fmod, round, floor, nextafter, ...) give the same bits everywhere and
 * are left alone. With KESTRO_WRONG_MATHS_REPORT=<file>, the library writes there, at exit, how
 * often each replaced function was called: proof that it was loaded, and a list of the calls
 * that remain. */

#define _GNU_SOURCE
#include <complex.h>
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Results move by this many steps; only a positive KESTRO_WRONG_MATHS_ULPS replaces it, so "0", a
   negative number or text leaves 1. */
static unsigned ulpsToMove = 1;

/* Calls per replaced function, for the report. */
enum { maximumFunctions = 96 };
/* Indexed by the slot number a function receives on its first call; numFunctions is how many slot
   numbers were handed out. */
static const char* calledNames[maximumFunctions];
static unsigned long callCounts[maximumFunctions];
static int numFunctions = 0;

/* Runs as the library is loaded, ahead of the program's main: KESTRO_WRONG_MATHS_ULPS=3 moves
   every result three steps. */
__attribute__ ((constructor)) static void ReadSettings (void)
{
    const char* ulps = getenv ("KESTRO_WRONG_MATHS_ULPS");
    if (ulps != NULL && atoi (ulps) > 0)
        ulpsToMove = (unsigned) atoi (ulps);
}

/* Runs at exit or unload; the heading line is written even when no replaced function was reached,
   and a file that cannot be opened is skipped without a message. */
__attribute__ ((destructor)) static void WriteReport (void)
{
    const char* path = getenv ("KESTRO_WRONG_MATHS_REPORT");
    if (path == NULL)
        return;
    FILE* report = fopen (path, "w");
    if (report == NULL)
        return;
    fprintf (report, "wrong maths loaded, results moved by %u ulp\n", ulpsToMove);
    /* Only functions with a nonzero count are listed, read with the same atomic operations the
       callers increment with. */
    for (int i = 0; i < numFunctions; ++i)
        if (__atomic_load_n (&callCounts[i], __ATOMIC_RELAXED) > 0)
            fprintf (report, "%s %lu\n", calledNames[i], __atomic_load_n (&callCounts[i], __ATOMIC_RELAXED));
    fclose (report);
}

/* Each replaced function's slot: the C library's function and its call count. */
struct Slot
{
    /* real caches the C library's function once resolved; index is the function's place in
       calledNames and callCounts. */
    void* real;
    int index;
};

/* Resolves the C library's function on first use with dlsym(RTLD_NEXT), which finds the next
   definition after this library in lookup order, and aborts if there is none. */
static void* RealFunction (struct Slot* slot, const char* name)
{
    void* real = __atomic_load_n (&slot->real, __ATOMIC_ACQUIRE);
    if (real == NULL)
    {
        real = dlsym (RTLD_NEXT, name);
        if (real == NULL)
        {
            /* Without the real function there is no result to move, so the name is printed before
               aborting. */
            fprintf (stderr, "wrong maths: no %s after this library\n", name);
            abort();
        }
        int index = __atomic_fetch_add (&numFunctions, 1, __ATOMIC_RELAXED);
        /* The 62 replacements below fit within the 96 slots; going past them aborts rather than
           writing beyond the arrays. */
        if (index >= maximumFunctions)
            abort();
        calledNames[index] = name;
        __atomic_store_n (&slot->index, index, __ATOMIC_RELAXED);
        /* Storing index before the release store of real, paired with the acquire load above, lets
           any thread that sees real also see its index. */
        __atomic_store_n (&slot->real, real, __ATOMIC_RELEASE);
    }
    /* Every call is counted, the first one included. */
    __atomic_fetch_add (&callCounts[__atomic_load_n (&slot->index, __ATOMIC_RELAXED)], 1, __ATOMIC_RELAXED);
    return real;
}

/* The next float or double towards +infinity, ulpsToMove times; NaN and infinities stay. */
static float WrongFloat (float x)
{
    if (isnan (x) || isinf (x))
        return x;
    /* Steps the bit pattern: for a positive value the next pattern is the next larger float, for a
       negative one the previous pattern is the next smaller magnitude, both toward +infinity; 1.0f
       (0x3F800000) becomes 0x3F800001, 1.0000001f, either zero becomes pattern 1, the least
       positive subnormal, and the largest finite float becomes +infinity. */
    for (unsigned i = 0; i < ulpsToMove; ++i)
    {
        uint32_t bits;
        memcpy (&bits, &x, sizeof (bits));
        if (x == 0.0f)
            bits = 1;
        else if (x > 0.0f)
            ++bits;
        else
            --bits;
        memcpy (&x, &bits, sizeof (bits));
    }
    return x;
}

/* The same stepping on 64-bit patterns: 1.0 becomes 1.0 plus 2^-52. */
static double WrongDouble (double x)
{
    if (isnan (x) || isinf (x))
        return x;
    for (unsigned i = 0; i < ulpsToMove; ++i)
    {
        uint64_t bits;
        memcpy (&bits, &x, sizeof (bits));
        if (x == 0.0)
            bits = 1;
        else if (x > 0.0)
            ++bits;
        else
            --bits;
        memcpy (&x, &bits, sizeof (bits));
    }
    return x;
}

/* Each macro defines a function under the C library's own name, which the preloaded library
   supplies first; its static slot makes the lookup happen once per function, and #name gives both
   the dlsym name and the report's. */
#define WRONG_1(type, wrong, name)                                                     \
    type name (type x)                                                                 \
    {                                                                                  \
        static struct Slot slot;                                                       \
        return wrong (((type (*) (type)) RealFunction (&slot, #name)) (x));            \
    }
/* The two- and three-argument forms differ only in the function pointer type the resolved address
   is cast to before the call. */
#define WRONG_2(type, wrong, name)                                                     \
    type name (type x, type y)                                                         \
    {                                                                                  \
        static struct Slot slot;                                                       \
        return wrong (((type (*) (type, type)) RealFunction (&slot, #name)) (x, y));   \
    }
#define WRONG_3(type, wrong, name)                                                             \
    type name (type x, type y, type z)                                                         \
    {                                                                                          \
        static struct Slot slot;                                                               \
        return wrong (((type (*) (type, type, type)) RealFunction (&slot, #name)) (x, y, z));  \
    }
/* Both outputs of sincos are moved, each by the same number of steps. */
#define WRONG_SINCOS(type, wrong, name)                                                \
    void name (type x, type* s, type* c)                                               \
    {                                                                                  \
        static struct Slot slot;                                                       \
        ((void (*) (type, type*, type*)) RealFunction (&slot, #name)) (x, s, c);       \
        *s = wrong (*s);                                                               \
        *c = wrong (*c);                                                               \
    }
/* The real and imaginary parts are moved separately; CMPLX builds the result without arithmetic,
   so an infinite or NaN part comes back unchanged. */
#define WRONG_COMPLEX(type, wrong, name)                                               \
    type complex name (type complex z)                                                 \
    {                                                                                  \
        static struct Slot slot;                                                       \
        const type complex r = ((type complex (*) (type complex)) RealFunction (&slot, #name)) (z); \
        return CMPLX (wrong (creal (r)), wrong (cimag (r)));                           \
    }
/* The complex absolute value is real, so only that one result is moved. */
#define WRONG_COMPLEX_ABS(type, wrong, name)                                           \
    type name (type complex z)                                                         \
    {                                                                                  \
        static struct Slot slot;                                                       \
        return wrong (((type (*) (type complex)) RealFunction (&slot, #name)) (z));    \
    }

/* Single precision. */
WRONG_1 (float, WrongFloat, sinf)
WRONG_1 (float, WrongFloat, cosf)
WRONG_1 (float, WrongFloat, tanf)
WRONG_1 (float, WrongFloat, asinf)
WRONG_1 (float, WrongFloat, acosf)
WRONG_1 (float, WrongFloat, atanf)
WRONG_1 (float, WrongFloat, sinhf)
WRONG_1 (float, WrongFloat, coshf)
WRONG_1 (float, WrongFloat, tanhf)
WRONG_1 (float, WrongFloat, asinhf)
WRONG_1 (float, WrongFloat, acoshf)
WRONG_1 (float, WrongFloat, atanhf)
WRONG_1 (float, WrongFloat, expf)
WRONG_1 (float, WrongFloat, exp2f)
WRONG_1 (float, WrongFloat, exp10f)
WRONG_1 (float, WrongFloat, expm1f)
WRONG_1 (float, WrongFloat, logf)
WRONG_1 (float, WrongFloat, log2f)
WRONG_1 (float, WrongFloat, log10f)
WRONG_1 (float, WrongFloat, log1pf)
WRONG_1 (float, WrongFloat, cbrtf)
WRONG_2 (float, WrongFloat, powf)
WRONG_2 (float, WrongFloat, atan2f)
WRONG_2 (float, WrongFloat, hypotf)
WRONG_3 (float, WrongFloat, fmaf)
WRONG_SINCOS (float, WrongFloat, sincosf)
WRONG_COMPLEX (float, WrongFloat, cexpf)
WRONG_COMPLEX (float, WrongFloat, clogf)
WRONG_COMPLEX_ABS (float, WrongFloat, cabsf)

/* Double precision. */
WRONG_1 (double, WrongDouble, sin)
WRONG_1 (double, WrongDouble, cos)
WRONG_1 (double, WrongDouble, tan)
WRONG_1 (double, WrongDouble, asin)
WRONG_1 (double, WrongDouble, acos)
WRONG_1 (double, WrongDouble, atan)
WRONG_1 (double, WrongDouble, sinh)
WRONG_1 (double, WrongDouble, cosh)
WRONG_1 (double, WrongDouble, tanh)
WRONG_1 (double, WrongDouble, asinh)
WRONG_1 (double, WrongDouble, acosh)
WRONG_1 (double, WrongDouble, atanh)
WRONG_1 (double, WrongDouble, exp)
WRONG_1 (double, WrongDouble, exp2)
WRONG_1 (double, WrongDouble, exp10)
WRONG_1 (double, WrongDouble, expm1)
WRONG_1 (double, WrongDouble, log)
WRONG_1 (double, WrongDouble, log2)
WRONG_1 (double, WrongDouble, log10)
WRONG_1 (double, WrongDouble, log1p)
WRONG_1 (double, WrongDouble, cbrt)
WRONG_2 (double, WrongDouble, pow)
WRONG_2 (double, WrongDouble, atan2)
WRONG_2 (double, WrongDouble, hypot)
WRONG_3 (double, WrongDouble, fma)
WRONG_SINCOS (double, WrongDouble, sincos)
WRONG_COMPLEX (double, WrongDouble, cexp)
WRONG_COMPLEX (double, WrongDouble, clog)
WRONG_COMPLEX (double, WrongDouble, csin)
WRONG_COMPLEX (double, WrongDouble, ccos)
WRONG_COMPLEX (double, WrongDouble, casin)
WRONG_COMPLEX (double, WrongDouble, csqrt)
WRONG_COMPLEX_ABS (double, WrongDouble, cabs)
