// The usual OpenCV recipe for documents on a flatbed, as the peer of the
// finder: Gaussian 5, absolute difference to the median of the rim band,
// Otsu, closing by 2 mm, external contours, minimum-area rectangles (sides
// of at least 12.7 mm kept). Shared by the tests and the benchmark.
#pragma once

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

#include "support/flatbed_scene.h"

namespace qxtest {

inline std::vector<SceneBox> OpenCvRecipe(FlatbedScene &sc) {
    cv::Mat img(sc.height, sc.width, sc.channels == 3 ? CV_8UC3 : CV_8UC1, sc.px.data());
    cv::Mat gray, blur, diff, bin;
    if (sc.channels == 3) cv::cvtColor(img, gray, cv::COLOR_RGB2GRAY);
    else gray = img;
    cv::GaussianBlur(gray, blur, cv::Size(5, 5), 0);
    // Median of the 10 mm band inside a 2 mm margin.
    const int m = static_cast<int>(2 / 25.4 * sc.dpi), band = static_cast<int>(10 / 25.4 * sc.dpi);
    int hist[256] = {};
    long total = 0;
    for (int y = m; y < sc.height - m; ++y) {
        const uint8_t *r = blur.ptr<uint8_t>(y);
        const bool rowBand = y < m + band || y >= sc.height - m - band;
        for (int x = m; x < sc.width - m; ++x)
            if (rowBand || x < m + band || x >= sc.width - m - band) ++hist[r[x]], ++total;
    }
    int median = 0;
    for (long acc = 0; median < 256; ++median)
        if (2 * (acc += hist[median]) >= total) break;
    cv::absdiff(blur, cv::Scalar(median), diff);
    cv::threshold(diff, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const int k = std::max(1, static_cast<int>(2 / 25.4 * sc.dpi));
    cv::morphologyEx(bin, bin, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bin, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<SceneBox> out;
    const double minSide = 12.7 / 25.4 * sc.dpi;
    for (const auto &c : contours) {
        const cv::RotatedRect rr = cv::minAreaRect(c);
        if (rr.size.width < minSide || rr.size.height < minSide) continue;
        SceneBox b{rr.center.x, rr.center.y, rr.size.width, rr.size.height, rr.angle};
        while (b.angle > 45) b.angle -= 90, std::swap(b.w, b.h);
        while (b.angle <= -45) b.angle += 90, std::swap(b.w, b.h);
        out.push_back(b);
    }
    return out;
}

}  // namespace qxtest
