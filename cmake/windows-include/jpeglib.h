// Windows builds only: the framework includes libjpeg's header inside a namespace of its own and
// then names `boolean` in that namespace. libjpeg built for Windows leaves `boolean` to
// <windows.h> once that is read (unsigned char, declared outside the namespace), so the
// namespace has none. This header declares the same type there and reads libjpeg's own.
#pragma once

typedef unsigned char boolean;
#include_next <jpeglib.h>
