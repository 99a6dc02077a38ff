// kestrane-control-positions: writes each control's place in the window's
// client area, in pixels at 96 dpi, as a file the test scripts source.
//
//   kestrane-control-positions OUTPUT_FILE
//
// For each control NAME (the form's name in capitals): NAME_LEFT, NAME_TOP,
// NAME_WIDTH and NAME_HEIGHT; NAME_CROP, the rectangle as ImageMagick's
// WxH+X+Y; NAME_AT, its centre as "X Y" for xdotool. The display's elements
// as built are IMGCLOCK_0 to IMGCLOCK_2, all three together IMGCLOCK; the
// fitted client area CLIENT_WIDTH and CLIENT_HEIGHT.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "panel/form/form_description.h"

namespace kestrane::panel::form {
namespace {

std::string ShellName(std::string_view name) {
    std::string shell;
    for (char c : name) shell += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return shell;
}

void Write(std::ostream& out, const std::string& name, const Rect& place) {
    const std::string left = std::to_string(place.left);
    const std::string top = std::to_string(place.top);
    const std::string width = std::to_string(place.width);
    const std::string height = std::to_string(place.height);
    out << name << "_LEFT=" << left << '\n'
        << name << "_TOP=" << top << '\n'
        << name << "_WIDTH=" << width << '\n'
        << name << "_HEIGHT=" << height << '\n'
        << name << "_CROP=" << width << 'x' << height << '+' << left << '+' << top << '\n'
        << name << "_AT=\"" << place.CentreX() << ' ' << place.CentreY() << "\"\n";
}

void WritePositions(std::ostream& out) {
    out << "# Written at build time from panel/form/form_description.h: each control's\n"
           "# place in the client area, in pixels at 96 dpi. Source it.\n";
    const Size client = FittedClientArea(Px);
    out << "CLIENT_WIDTH=" << client.width << "\nCLIENT_HEIGHT=" << client.height << '\n';
    for (const Control* control : kControls) {
        // The image view's created size gives way to its cells.
        if (control->kind == ControlKind::kImageView) continue;
        Write(out, ShellName(control->name), Scaled(control->place, Px));
    }
    const std::string display = ShellName(kImgClock.name);
    for (int element = 0; element < kDisplayElements; ++element) {
        Write(out, display + "_" + std::to_string(element), DisplayElementPlace(element, Px));
    }
    Write(out, display, DisplayPlace(Px));
}

}  // namespace
}  // namespace kestrane::panel::form

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: kestrane-control-positions OUTPUT_FILE\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1]);
    kestrane::panel::form::WritePositions(out);
    out.close();
    if (!out) {
        std::fprintf(stderr, "kestrane-control-positions: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
