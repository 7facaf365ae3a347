// The process's Windows imaging component factory, made on first use on the calling thread.
#ifndef APPLY_FILTER_WIC_H
#define APPLY_FILTER_WIC_H

#include <wincodec.h>

// Throws ToolError when the component cannot be had.
IWICImagingFactory* wicFactory();

// The pixel format that holds samples of a FILTERHOST_LAYOUT_* layout at 8 or 16 bits as they lie
// in memory. Grey + alpha has none (the imaging component knows no such format): 16-bit RGBA and
// 8-bit BGRA stand for it, and the caller converts.
WICPixelFormatGUID wicPixelFormat(int layout, int bits);

#endif
