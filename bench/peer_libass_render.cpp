// The peer of bench_painter's cue figure: libass rendering the same cues
// into an RGBA picture of the same size.
//
//   peer_libass_render cues <font file> <family> <cue file> <size>
//     One renderer set up once (not timed) with the font file as its only
//     font (no system font look-up); each cue of the file is an event of its
//     own second and is rendered by one ass_render_frame call at that time,
//     its glyph images blended into a 1920 x 1080 premultiplied RGBA picture
//     whose previous cue was cleared first. Outline 3 px, shadow 3 px down
//     and right, no blur. Prints "<mean ms per cue> <first cue ms> <cues
//     whose picture has the text's pixels>".
//
//   peer_libass_render caps <font file> <family> <size>
//     Height in pixels of "HHHH" at FontSize <size>, without outline and
//     shadow.
#include <ass/ass.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kWidth = 1920;
const int kHeight = 1080;

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x1, y1 past the end
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    void unite(int ax, int ay, int bx, int by)
    {
        if (empty()) {
            x0 = ax, y0 = ay, x1 = bx, y1 = by;
            return;
        }
        x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
    }
};

bool readFile(const char *path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::string timeOf(int centiseconds)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d.%02d", centiseconds / 360000, centiseconds / 6000 % 60,
                  centiseconds / 100 % 60, centiseconds % 100);
    return buf;
}

std::string script(const std::string &family, int size, bool decorated, const std::vector<std::string> &texts)
{
    std::string s = "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\nWrapStyle: 2\n\n"
                    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
                    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
    // White text, black outline, black shadow at opacity 205 (ASS alpha 0x32).
    s += "Style: Default," + family + "," + std::to_string(size) + ",&H00FFFFFF,&H00FFFFFF,&H00000000,&H32000000,0,0,0,0,"
         "100,100,0,0,1," + (decorated ? "3,3" : "0,0") + ",2,10,10,80,1\n\n";
    s += "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (size_t i = 0; i < texts.size(); ++i)
        s += "Dialogue: 0," + timeOf(int(i) * 100) + "," + timeOf(int(i) * 100 + 100) + ",Default,,0,0,0,," + texts[i]
             + "\n";
    return s;
}

struct Peer {
    ASS_Library *library = nullptr;
    ASS_Renderer *renderer = nullptr;
    ASS_Track *track = nullptr;
    std::vector<uint8_t> picture = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0);
    Rect drawn;

    bool open(const std::string &font, const std::string &family, const std::string &text)
    {
        library = ass_library_init();
        if (!library)
            return false;
        ass_add_font(library, family.c_str(), font.data(), int(font.size()));
        renderer = ass_renderer_init(library);
        if (!renderer)
            return false;
        ass_set_frame_size(renderer, kWidth, kHeight);
        ass_set_storage_size(renderer, kWidth, kHeight);
        ass_set_fonts(renderer, nullptr, family.c_str(), ASS_FONTPROVIDER_NONE, nullptr, 0);
        std::string data = text;
        track = ass_read_memory(library, &data[0], data.size(), nullptr);
        return track != nullptr;
    }

    ~Peer()
    {
        if (track)
            ass_free_track(track);
        if (renderer)
            ass_renderer_done(renderer);
        if (library)
            ass_library_done(library);
    }

    // The previous cue's pixels cleared, this one's blended in.
    void render(long long ms)
    {
        for (int y = drawn.y0; y < drawn.y1; ++y)
            std::memset(&picture[(size_t(y) * kWidth + drawn.x0) * 4], 0, size_t(drawn.x1 - drawn.x0) * 4);
        drawn = Rect();
        int changed = 0;
        for (ASS_Image *img = ass_render_frame(renderer, track, ms, &changed); img; img = img->next) {
            const uint32_t r = img->color >> 24, g = (img->color >> 16) & 255, b = (img->color >> 8) & 255;
            const uint32_t opacity = 255 - (img->color & 255);
            for (int y = 0; y < img->h; ++y) {
                const uint8_t *src = img->bitmap + y * img->stride;
                uint8_t *dst = &picture[(size_t(img->dst_y + y) * kWidth + img->dst_x) * 4];
                for (int x = 0; x < img->w; ++x, dst += 4) {
                    const uint32_t a = src[x] * opacity / 255;
                    if (!a)
                        continue;
                    const uint32_t k = 255 - a;
                    dst[0] = uint8_t((r * a + dst[0] * k) / 255);
                    dst[1] = uint8_t((g * a + dst[1] * k) / 255);
                    dst[2] = uint8_t((b * a + dst[2] * k) / 255);
                    dst[3] = uint8_t(a + dst[3] * k / 255);
                }
            }
            drawn.unite(img->dst_x, img->dst_y, img->dst_x + img->w, img->dst_y + img->h);
        }
    }
};

int cues(const std::string &font, const std::string &family, const char *cueFile, int size)
{
    std::ifstream in(cueFile);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", cueFile);
        return 1;
    }
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        for (size_t at = line.find("\\n"); at != std::string::npos; at = line.find("\\n", at))
            line.replace(at, 2, "\\N");
        texts.push_back(line);
    }
    if (texts.empty()) {
        std::fprintf(stderr, "no cues\n");
        return 1;
    }
    Peer peer;
    if (!peer.open(font, family, script(family, size, true, texts))) {
        std::fprintf(stderr, "libass could not be set up\n");
        return 1;
    }
    double total = 0;
    double first = 0;
    int shown = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        peer.render((long long)(i) * 1000 + 500);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += ms;
        if (i == 0)
            first = ms;
        int opaque = 0;
        for (int y = kHeight / 2; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                opaque += peer.picture[(size_t(y) * kWidth + x) * 4 + 3] > 200;
        shown += opaque > 20 * size;
    }
    std::printf("%.4f %.4f %d\n", total / double(texts.size()), first, shown);
    return 0;
}

int caps(const std::string &font, const std::string &family, int size)
{
    Peer peer;
    if (!peer.open(font, family, script(family, size, false, {"HHHH"}))) {
        std::fprintf(stderr, "libass could not be set up\n");
        return 1;
    }
    peer.render(500);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (peer.picture[(size_t(y) * kWidth + x) * 4 + 3] > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    if (top < 0) {
        std::fprintf(stderr, "no text drawn\n");
        return 1;
    }
    std::printf("%d\n", bottom - top + 1);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: peer_libass_render cues <font> <family> <cue file> <size> | caps <font> <family> <size>\n");
        return 2;
    }
    std::string font;
    if (!readFile(argv[2], font)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const std::string mode = argv[1];
    if (mode == "cues" && argc == 6)
        return cues(font, argv[3], argv[4], std::atoi(argv[5]));
    if (mode == "caps" && argc == 5)
        return caps(font, argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
