// The process's Windows imaging component factory, made on first use on the calling thread.
#ifndef APPLY_FILTER_WIC_H
#define APPLY_FILTER_WIC_H

#include <wincodec.h>

// Throws ToolError when the component cannot be had.
IWICImagingFactory* wicFactory();

#endif
