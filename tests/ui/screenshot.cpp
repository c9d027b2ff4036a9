// Capturing a window into a 24-bit BMP file.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/ui/scripted_user.h"

namespace ui {

namespace {

// The window's pixels as they are on the display, frame and caption included,
// as bottom-up rows of BGR padded to 4 bytes. Read from the window's DC: under
// Wine, PrintWindow and WM_PRINT paint the background only, not the controls
// or the frame. A window of another program lying over this one would be
// captured too: screenshots are taken one program at a time.
bool RenderWindow(HWND window, int width, int height, std::vector<unsigned char>& pixels, std::string* error) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    bool ok = memory && bitmap;
    if (ok) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        RECT all{0, 0, width, height};
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        HDC windowDc = GetWindowDC(window);
        ok = windowDc && BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
        if (windowDc) ReleaseDC(window, windowDc);
        SelectObject(memory, previous);
        if (!ok) *error = "BitBlt from the window failed (error " + std::to_string(GetLastError()) + ")";
    } else {
        *error = "cannot create a bitmap of " + std::to_string(width) + "x" + std::to_string(height);
    }
    if (ok) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store it
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
        pixels.assign(stride * static_cast<size_t>(height), 0);
        ok = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) == height;
        if (!ok) *error = "GetDIBits failed";
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

void PutLittleEndian(unsigned char* at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

bool CaptureWindowToBmp(HWND window, const std::string& path, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    RECT frame;
    if (!GetWindowRect(window, &frame)) {
        *error = "not a window";
        return false;
    }
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) {
        *error = "the window has no area";
        return false;
    }
    // On top of this thread's windows and painted through before it is read.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::vector<unsigned char> pixels;
    if (!RenderWindow(window, width, height, pixels, error)) return false;

    // BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes), little-endian.
    unsigned char header[54] = {'B', 'M'};
    PutLittleEndian(header + 2, static_cast<unsigned>(sizeof header + pixels.size()), 4);
    PutLittleEndian(header + 10, sizeof header, 4);
    PutLittleEndian(header + 14, 40, 4);
    PutLittleEndian(header + 18, static_cast<unsigned>(width), 4);
    PutLittleEndian(header + 22, static_cast<unsigned>(height), 4);
    PutLittleEndian(header + 26, 1, 2);
    PutLittleEndian(header + 28, 24, 2);
    PutLittleEndian(header + 34, static_cast<unsigned>(pixels.size()), 4);
    PutLittleEndian(header + 38, 2835, 4);  // 72 dpi
    PutLittleEndian(header + 42, 2835, 4);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                   std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    written = std::fclose(file) == 0 && written;
    if (!written) *error = "cannot write " + path;
    return written;
}

}  // namespace ui
