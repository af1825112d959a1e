// A picture that says it is not drawn yet: a valid standalone SVG file in place
// of the drawing of the link.
#include "plot/link_picture.h"

void WriteLinkPicture(const RunState&, const LinkAnalysis&, std::string& svg) {
    svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"640\" height=\"120\" "
        "viewBox=\"0 0 640 120\">\n"
        "<title>Picture of the link</title>\n"
        "<desc>The picture of the link is not drawn yet.</desc>\n"
        "<rect x=\"0\" y=\"0\" width=\"640\" height=\"120\" fill=\"#ffffff\"/>\n"
        "<text x=\"20\" y=\"64\" font-family=\"sans-serif\" font-size=\"16\">"
        "The picture of the link is not drawn yet.</text>\n"
        "</svg>\n";
}
