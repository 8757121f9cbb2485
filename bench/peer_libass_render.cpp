// The peer of bench_painter's cue figure: libass rendering the same cues
// into an RGBA picture of the same size.
//
//   peer_libass_render cues <font file> <family> <cue file> <size> [times]
//     One renderer set up once (not timed) with the font file as its only
//     font (no system font look-up); each cue of the file is an event of its
//     own second and is rendered by one ass_render_frame call at that time,
//     its glyph images blended into a 1920 x 1080 premultiplied RGBA picture
//     whose previous cue was cleared first. Outline 3 px, shadow 3 px down
//     and right, no blur. Prints "<mean ms per cue> <first cue ms> <slowest
//     cue ms> <cues whose picture has the text's pixels>"; with <times>, also
//     each cue's time, one a line, to that file.
//
//   peer_libass_render burnin <font file> <family> <event file> <size> <frames> <count> <fps> <total>
//     The peer of burnin.sh's in-process subtitle figure: the events of the
//     file ("<first frame> <last frame> <text>" lines) with a 3 px outline
//     and no shadow, one renderer set up once (not timed); frames 0 to
//     total - 1, each a copy of one of the <count> 1920 x 1080 NV12 pictures
//     in <frames> (in turn), get one ass_render_frame call at the middle of
//     the frame's time and its images blended into the NV12 picture: each
//     image's colour taken to BT.601 limited-range Y, U and V once, luma
//     blended per pixel, chroma per 2 x 2 block with the block's mean
//     coverage. Only the render and blend of frames with an event are timed.
//     Prints "<ms per frame with an event> <frames with an event> <frames
//     changed where the text is> <frames changed without an event>".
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

std::string style(const std::string &family, int size, const char *outlineAndShadow)
{
    // White text, black outline, black shadow at opacity 205 (ASS alpha 0x32).
    return "Style: Default," + family + "," + std::to_string(size) + ",&H00FFFFFF,&H00FFFFFF,&H00000000,&H32000000,0,0,0,0,"
           "100,100,0,0,1," + outlineAndShadow + ",2,10,10,80,1\n\n";
}

std::string script(const std::string &family, int size, bool decorated, const std::vector<std::string> &texts)
{
    std::string s = "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\nWrapStyle: 2\n\n"
                    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
                    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
    s += style(family, size, decorated ? "3,3" : "0,0");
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

int cues(const std::string &font, const std::string &family, const char *cueFile, int size, const char *timesFile)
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
    double slowest = 0;
    int shown = 0;
    std::vector<double> times;
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        peer.render((long long)(i) * 1000 + 500);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += ms;
        times.push_back(ms);
        slowest = std::max(slowest, ms);
        if (i == 0)
            first = ms;
        int opaque = 0;
        for (int y = kHeight / 2; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                opaque += peer.picture[(size_t(y) * kWidth + x) * 4 + 3] > 200;
        shown += opaque > 20 * size;
    }
    std::printf("%.4f %.4f %.4f %d\n", total / double(texts.size()), first, slowest, shown);
    if (timesFile) {
        std::ofstream out(timesFile);
        for (double ms : times)
            out << ms << '\n';
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", timesFile);
            return 1;
        }
    }
    return 0;
}

// One NV12 picture and the blend of libass's images into it.
struct Nv12 {
    int width = kWidth;
    int height = kHeight;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kWidth) * kHeight * 3 / 2);
    uint8_t *luma() { return bytes.data(); }
    uint8_t *chroma() { return bytes.data() + size_t(width) * height; }

    void blend(const ASS_Image *img)
    {
        const int r = int(img->color >> 24), g = int((img->color >> 16) & 255), b = int((img->color >> 8) & 255);
        const int opacity = 255 - int(img->color & 255);
        // BT.601 limited range, as the encoder's frames hold it.
        const int y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
        const int u = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
        const int v = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
        for (int row = 0; row < img->h; ++row) {
            const uint8_t *src = img->bitmap + row * img->stride;
            uint8_t *dst = luma() + size_t(img->dst_y + row) * width + img->dst_x;
            for (int x = 0; x < img->w; ++x) {
                const int a = src[x] * opacity;
                if (a)
                    dst[x] = uint8_t((y * a + dst[x] * (65025 - a) + 32512) / 65025);
            }
        }
        // Chroma: each 2 x 2 block the image touches, with the mean of the
        // block's coverage.
        const int bx0 = img->dst_x / 2, bx1 = (img->dst_x + img->w + 1) / 2;
        const int by0 = img->dst_y / 2, by1 = (img->dst_y + img->h + 1) / 2;
        for (int by = by0; by < by1; ++by) {
            uint8_t *dst = chroma() + size_t(by) * width;
            for (int bx = bx0; bx < bx1; ++bx) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    const int sy = 2 * by + dy - img->dst_y;
                    if (sy < 0 || sy >= img->h)
                        continue;
                    for (int dx = 0; dx < 2; ++dx) {
                        const int sx = 2 * bx + dx - img->dst_x;
                        if (sx >= 0 && sx < img->w)
                            sum += img->bitmap[sy * img->stride + sx];
                    }
                }
                const int a = sum * opacity / 4;
                if (!a)
                    continue;
                dst[2 * bx] = uint8_t((u * a + dst[2 * bx] * (65025 - a) + 32512) / 65025);
                dst[2 * bx + 1] = uint8_t((v * a + dst[2 * bx + 1] * (65025 - a) + 32512) / 65025);
            }
        }
    }
};

int burnin(const std::string &font, const std::string &family, const char *eventFile, int size, const char *framesFile,
           int count, double fps, int total)
{
    std::ifstream in(eventFile);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", eventFile);
        return 1;
    }
    struct Event {
        int first;
        int last;
    };
    std::vector<Event> events;
    std::string s = "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\nWrapStyle: 2\n\n"
                    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
                    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
    s += style(family, size, "3,0");
    s += "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Event e{};
        std::string text;
        if (!(fields >> e.first >> e.last) || !std::getline(fields >> std::ws, text))
            continue;
        events.push_back(e);
        // From the start of the first frame to the end of the last.
        s += "Dialogue: 0," + timeOf(int(e.first * 100 / fps + 0.5)) + "," + timeOf(int((e.last + 1) * 100 / fps + 0.5))
             + ",Default,,0,0,0,," + text + "\n";
    }
    if (events.empty()) {
        std::fprintf(stderr, "no events\n");
        return 1;
    }
    std::string pictures;
    const size_t pictureBytes = size_t(kWidth) * kHeight * 3 / 2;
    if (!readFile(framesFile, pictures) || pictures.size() != pictureBytes * size_t(count)) {
        std::fprintf(stderr, "%s does not hold %d pictures\n", framesFile, count);
        return 1;
    }
    Peer peer;
    if (!peer.open(font, family, s)) {
        std::fprintf(stderr, "libass could not be set up\n");
        return 1;
    }
    Nv12 frame;
    double total_ms = 0;
    int withEvent = 0;
    int shown = 0;
    int stray = 0;
    for (int i = 0; i < total; ++i) {
        const uint8_t *source = reinterpret_cast<const uint8_t *>(pictures.data()) + pictureBytes * size_t(i % count);
        std::memcpy(frame.bytes.data(), source, pictureBytes);
        bool covered = false;
        for (const Event &e : events)
            covered = covered || (e.first <= i && i <= e.last);
        const long long ms = (long long)((i + 0.5) * 1000 / fps);
        const auto start = std::chrono::steady_clock::now();
        int changed = 0;
        for (ASS_Image *img = ass_render_frame(peer.renderer, peer.track, ms, &changed); img; img = img->next)
            frame.blend(img);
        if (covered) {
            total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++withEvent;
        }
        int differ = 0;
        for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p)
            differ += std::abs(int(frame.bytes[p]) - int(source[p])) > 8;
        if (covered && differ > 2000)
            ++shown;
        if (!covered && differ > 0)
            ++stray;
    }
    std::printf("%.4f %d %d %d\n", withEvent ? total_ms / withEvent : 0.0, withEvent, shown, stray);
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
        std::fprintf(stderr, "usage: peer_libass_render cues <font> <family> <cue file> <size> [times] | caps <font> <family> <size>"
                             " | burnin <font> <family> <event file> <size> <frames> <count> <fps> <total>\n");
        return 2;
    }
    std::string font;
    if (!readFile(argv[2], font)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const std::string mode = argv[1];
    if (mode == "cues" && (argc == 6 || argc == 7))
        return cues(font, argv[3], argv[4], std::atoi(argv[5]), argc == 7 ? argv[6] : nullptr);
    if (mode == "burnin" && argc == 10)
        return burnin(font, argv[3], argv[4], std::atoi(argv[5]), argv[6], std::atoi(argv[7]), std::atof(argv[8]),
                      std::atoi(argv[9]));
    if (mode == "caps" && argc == 5)
        return caps(font, argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
