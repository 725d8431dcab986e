// SPDX-License-Identifier: GPL-3.0-or-later
// Draws Kavrel's two pictures: the 32x32 window icon (16 colours) and the 320x140 about picture
// (256 colours). Build and run by hand when a picture is to change:
//   g++ -std=c++20 -fPIC draw_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw_pictures
//   QT_QPA_PLATFORM=offscreen ./draw_pictures ..
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A palette of at most count colours by median cut: the box of colours with the largest channel
// range times pixel count is split at its median until there are count boxes; each box gives its mean colour.
QList<QRgb> medianCutPalette(const QImage& image, int count) {
    std::vector<QRgb> pixels;
    pixels.reserve(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y));
    struct Box {
        size_t begin, end;
    };
    auto channel = [](QRgb c, int k) { return k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c); };
    auto widest = [&](const Box& b, int* range) {
        int best = 0, bestRange = -1;
        for (int k = 0; k < 3; ++k) {
            int lo = 255, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, channel(pixels[i], k));
                hi = std::max(hi, channel(pixels[i], k));
            }
            if (hi - lo > bestRange) {
                bestRange = hi - lo;
                best = k;
            }
        }
        *range = bestRange;
        return best;
    };
    std::vector<Box> boxes{{0, pixels.size()}};
    while (int(boxes.size()) < count) {
        int pick = -1, pickChannel = 0;
        double pickWeight = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            int range = 0;
            int k = widest(boxes[i], &range);
            double weight = double(range) * double(boxes[i].end - boxes[i].begin);
            if (boxes[i].end - boxes[i].begin > 1 && range > 0 && weight > pickWeight) {
                pick = int(i);
                pickWeight = weight;
                pickChannel = k;
            }
        }
        if (pick < 0) break;
        Box b = boxes[size_t(pick)];
        auto first = pixels.begin() + std::ptrdiff_t(b.begin);
        auto middle = first + std::ptrdiff_t((b.end - b.begin) / 2);
        std::nth_element(first, middle, pixels.begin() + std::ptrdiff_t(b.end),
                         [&](QRgb a, QRgb c) { return channel(a, pickChannel) < channel(c, pickChannel); });
        size_t mid = size_t(middle - pixels.begin());
        boxes[size_t(pick)] = {b.begin, mid};
        boxes.push_back({mid, b.end});
    }
    QList<QRgb> palette;
    for (const Box& b : boxes) {
        long long r = 0, g = 0, bl = 0, n = (long long)(b.end - b.begin);
        for (size_t i = b.begin; i < b.end; ++i) {
            r += qRed(pixels[i]);
            g += qGreen(pixels[i]);
            bl += qBlue(pixels[i]);
        }
        if (n > 0) palette.push_back(qRgb(int(r / n), int(g / n), int(bl / n)));
    }
    return palette;
}

// A hard disk seen from above: a silver platter with its spindle and a read arm.
void drawPlatter(QPainter& p, QPointF centre, double radius) {
    QRadialGradient disk(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.3);
    disk.setColorAt(0.0, QColor(250, 250, 252));
    disk.setColorAt(0.6, QColor(190, 196, 206));
    disk.setColorAt(1.0, QColor(120, 128, 140));
    p.setPen(QPen(QColor(70, 76, 90), radius / 14.0));
    p.setBrush(disk);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(150, 156, 168), radius / 30.0));
    p.setBrush(Qt::NoBrush);
    for (double r = radius * 0.45; r < radius * 0.95; r += radius * 0.14) p.drawEllipse(centre, r, r);
    p.setPen(QPen(QColor(70, 76, 90), radius / 14.0));
    p.setBrush(QColor(90, 96, 110));
    p.drawEllipse(centre, radius * 0.16, radius * 0.16);
    // The read arm, from the lower right towards the tracks.
    QPointF pivot = centre + QPointF(radius * 0.85, radius * 0.85);
    p.setPen(QPen(QColor(200, 120, 20), radius / 8.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, centre + QPointF(radius * 0.15, radius * 0.55));
    p.setBrush(QColor(240, 170, 40));
    p.setPen(QPen(QColor(150, 80, 10), radius / 20.0));
    p.drawEllipse(pivot, radius * 0.14, radius * 0.14);
}

// A magnifying glass whose lens is centred at lens.
void drawLens(QPainter& p, QPointF lens, double radius) {
    QPointF handleStart = lens + QPointF(radius * 0.72, radius * 0.72);
    QPointF handleEnd = lens + QPointF(radius * 1.7, radius * 1.7);
    p.setPen(QPen(QColor(90, 50, 20), radius * 0.42, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleStart, handleEnd);
    QRadialGradient glass(lens - QPointF(radius * 0.35, radius * 0.35), radius * 1.2);
    glass.setColorAt(0.0, QColor(235, 248, 255, 220));
    glass.setColorAt(1.0, QColor(120, 180, 235, 150));
    p.setPen(QPen(QColor(20, 40, 120), radius * 0.22));
    p.setBrush(glass);
    p.drawEllipse(lens, radius, radius);
}

// A small folder symbol with its top-left corner at at.
void drawFolder(QPainter& p, QPointF at, double w, QColor fill) {
    double h = w * 0.72;
    QPainterPath path;
    path.moveTo(at + QPointF(0, h * 0.18));
    path.lineTo(at + QPointF(w * 0.38, h * 0.18));
    path.lineTo(at + QPointF(w * 0.46, 0));
    path.lineTo(at + QPointF(w, 0));
    path.lineTo(at + QPointF(w, h));
    path.lineTo(at + QPointF(0, h));
    path.closeSubpath();
    p.setPen(QPen(fill.darker(170), 1.0));
    p.setBrush(fill);
    p.drawPath(path);
}

QImage drawIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawPlatter(p, QPointF(13.5, 13.5), 12.0);
    drawLens(p, QPointF(20.0, 19.0), 5.6);
    p.end();

    // Sixteen colours: the icon's own tones, and fully transparent.
    QList<QRgb> palette = {qRgba(0, 0, 0, 0),   qRgb(70, 76, 90),    qRgb(120, 128, 140), qRgb(150, 156, 168),
                           qRgb(190, 196, 206), qRgb(225, 228, 234), qRgb(250, 250, 252), qRgb(90, 96, 110),
                           qRgb(200, 120, 20),  qRgb(240, 170, 40),  qRgb(90, 50, 20),    qRgb(20, 40, 120),
                           qRgb(120, 180, 235), qRgb(200, 230, 250), qRgb(60, 90, 160),   qRgb(160, 110, 70)};
    // Edge pixels are either kept opaque or dropped, since an indexed picture has one alpha per colour.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            QRgb c = image.pixel(x, y);
            if (qAlpha(c) < 110) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
            } else {
                QColor o = QColor::fromRgba(c);
                o.setAlpha(255);
                image.setPixel(x, y, o.rgba());
            }
        }
    return image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

QImage drawAbout() {
    QImage image(320, 140, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 140);
    sky.setColorAt(0.0, QColor(214, 228, 250));
    sky.setColorAt(0.55, QColor(246, 249, 255));
    sky.setColorAt(1.0, QColor(255, 255, 255));
    p.fillRect(image.rect(), sky);

    // A band along the left edge carries the disk and the lens.
    QLinearGradient band(0, 0, 60, 0);
    band.setColorAt(0.0, QColor(40, 70, 150));
    band.setColorAt(1.0, QColor(110, 150, 220));
    p.fillRect(QRectF(0, 0, 58, 140), band);
    drawPlatter(p, QPointF(29, 42), 22);
    drawLens(p, QPointF(30, 96), 11);

    // A folder tree across the top: what the tool lists before and after a setup.
    p.setPen(QPen(QColor(120, 140, 180), 1.0, Qt::DotLine));
    p.drawLine(QPointF(78, 24), QPointF(78, 52));
    p.drawLine(QPointF(78, 36), QPointF(98, 36));
    p.drawLine(QPointF(78, 52), QPointF(98, 52));
    p.drawLine(QPointF(106, 44), QPointF(106, 52));
    p.drawLine(QPointF(106, 52), QPointF(124, 52));
    drawFolder(p, QPointF(70, 10), 16, QColor(250, 210, 90));
    drawFolder(p, QPointF(98, 29), 14, QColor(250, 210, 90));
    drawFolder(p, QPointF(98, 46), 14, QColor(250, 210, 90));
    drawFolder(p, QPointF(124, 46), 14, QColor(130, 210, 130));  // a folder the setup created
    // The new folder is marked with a small plus.
    p.setPen(QPen(QColor(20, 120, 40), 2.0));
    p.drawLine(QPointF(146, 53), QPointF(154, 53));
    p.drawLine(QPointF(150, 49), QPointF(150, 57));

    // Listing lines beside the tree, like the text of a disk image.
    p.setPen(Qt::NoPen);
    const int widths[] = {70, 52, 61, 38};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(170, 185, 215, 150));
        p.drawRoundedRect(QRectF(166, 14 + i * 11, widths[i], 4), 2, 2);
    }
    // A thin rule above the text area.
    p.setPen(QPen(QColor(150, 170, 210), 1.0));
    p.drawLine(QPointF(64, 62), QPointF(312, 62));
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8, medianCutPalette(image, 256));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = drawIcon().save(dir + "/kavrel.png") && drawAbout().save(dir + "/about.png");
    if (!ok) std::fprintf(stderr, "draw_pictures: cannot write into %s\n", qPrintable(dir));
    return ok ? 0 : 1;
}
