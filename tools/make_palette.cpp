// Makes the fire palette the demo reads, fire2.pal: 256 entries of red, green and blue, each a
// 6-bit VGA intensity. Black at 0, through deep red, red, orange and yellow to near white at 255.
//   make_palette FILE.pal
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string fire_palette()
{
    const auto ramp = [](int i, int start, int end, int top) {
        const double t = std::clamp(double(i - start) / (end - start), 0.0, 1.0);
        return static_cast<char>(std::lround(top * t));
    };
    std::string out;
    for (int i = 0; i < 256; ++i) {
        out += ramp(i, 0, 96, 63);
        out += ramp(i, 56, 192, 63);
        out += ramp(i, 160, 255, 56);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]).starts_with("-")) {
        std::cerr << "usage: make_palette FILE.pal\n";
        return 2;
    }
    const std::string bytes = fire_palette();
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::cerr << "make_palette: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
