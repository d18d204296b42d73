// The drawing surface of the reply list: a tall picture that keeps what is printed on
// it, one line every 240 twips from the top, and is moved inside its frame to scroll.
#pragma once

#include <QStringList>
#include <QWidget>

namespace vorlan {

class ReplySurface : public QWidget {
    Q_OBJECT
public:
    explicit ReplySurface(QWidget* parent = nullptr);

    // Prints each line of the text (split at line breaks) below the last one.
    void print(const QString& text);
    // Forgets every line; printing starts at the top again.
    void clear();

    const QStringList& lines() const { return lines_; }
    // The surface's top inside its frame, in twips (0 or less).
    int topTwips() const { return topTwips_; }
    void setTopTwips(int twips);
    void moveUpOneLine();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
    int topTwips_ = 0;
};

} // namespace vorlan
