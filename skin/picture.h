#pragma once
// TPicture: the picture a control shows, and what kind of graphic it holds.
// Only a bitmap counts as a bitmap (for the opacity and shaping rules);
// icons and other graphics are pictures without one.
#include <QImage>
#include <QString>
#include <functional>

class TPicture {
public:
    enum class Kind { Empty, Bitmap, Icon, Other };

    TPicture() = default;

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::Empty || image_.isNull(); }
    bool HasBitmap() const { return kind_ == Kind::Bitmap; }
    const QImage& Image() const { return image_; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    void setBitmap(const QImage& image) { set(image, Kind::Bitmap); }
    void setIcon(const QImage& image) { set(image, Kind::Icon); }
    void setOther(const QImage& image) { set(image, Kind::Other); }
    void Clear() { set(QImage(), Kind::Empty); }

    // Loads by extension: ".bmp" through the BMP reader (raises
    // EInvalidGraphic "Bitmap image is not valid" for a bad file and keeps
    // the old content), other image types as other graphics.
    void LoadFromFile(const QString& path);

    // Runs after every change of the content.
    std::function<void()> OnChange;

private:
    void set(const QImage& image, Kind kind);

    QImage image_;
    Kind kind_ = Kind::Empty;
};
