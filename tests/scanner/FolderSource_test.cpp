// The image-folder source: one image at a time off the user-interface thread, a few frames held at most,
// a folder looked at again at each start, and images larger than a camera gives refused.

#include "ScannerTestUtil.h"

#include <QTest>

#include <gtest/gtest.h>

namespace
{

using namespace scannertest;

// A grey image whose level tells which file it came from.
QImage Level(int ALevel)
{
    // The whole image holds one grey value, so any pixel of a delivered frame, read back through
    // FrameLevel, tells which file it came from.
    QImage image(64, 48, QImage::Format_Grayscale8);
    image.fill(ALevel);
    return image;
}

int FrameLevel(const QVideoFrame &AFrame)
{
    TLuminanceImage lum;
    EXPECT_TRUE(CopyLuminance(AFrame, lum));
    // An empty copy gives -1, a level no test image has, so a failed conversion shows up as a
    // level mismatch instead of a read past the pixels.
    return lum.IsEmpty() ? -1 : lum.Pixels[0];
}

} // namespace

TEST(FolderSource, PlaysOneImageAtATimeInNameOrderHoldingAFewFrames)
{
    QTemporaryDir dir;
    constexpr int kImages = 12;
    // Levels run 10, 25 and so on up to 175 for the 12 images, each distinct. The zero-padded
    // two-digit names keep name order equal to i, so f02 sorts before f10.
    for (int i = 0; i < kImages; ++i)
        ASSERT_TRUE(
            Level(10 + 15 * i).save(dir.filePath(QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0')))));
    TImageFolderFrameSource source(dir.path(), 0);
    QList<int> levels;
    QObject::connect(&source, &IFrameSource::FrameReady,
                     [&](const QVideoFrame &AFrame) { levels << FrameLevel(AFrame); });
    source.SetActive(true);
    ASSERT_TRUE(source.IsActive());
    EXPECT_EQ(source.FrameCount(), kImages);
    // 27 deliveries pass through the 12 images twice and then three more, so frame i should be
    // image i % 12: frame 25 gives image 1, level 25. The held-frame bound is checked after every
    // delivery.
    for (int i = 0; i < 2 * kImages + 3; ++i) {
        ASSERT_TRUE(source.DeliverNextFrame());
        EXPECT_LE(source.HeldFrames(), TImageFolderFrameSource::kHeldFrames);
    }
    // The loader has had time to run ahead: it still holds no more than its few frames.
    QTest::qWait(100);
    EXPECT_LE(source.HeldFrames(), TImageFolderFrameSource::kHeldFrames);
    ASSERT_EQ(levels.size(), 2 * kImages + 3);
    for (int i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], 10 + 15 * (i % kImages), 1) << "frame " << i;
    // Turning the source off drops the frames it held, and a stopped source delivers nothing.
    source.SetActive(false);
    EXPECT_EQ(source.HeldFrames(), 0);
    EXPECT_FALSE(source.DeliverNextFrame());
}

TEST(FolderSource, TheTimerDeliversFramesLoadedOnAnotherThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(Level(100).save(dir.filePath(QStringLiteral("a.png"))));
    TImageFolderFrameSource source(dir.path(), 50);
    QSignalSpy frames(&source, &IFrameSource::FrameReady);
    source.SetActive(true);
    // This frame comes from the source's own 50 ms timer, not from a DeliverNextFrame call; the
    // spy waits up to five seconds for it.
    ASSERT_TRUE(frames.wait(5000));
    EXPECT_NEAR(FrameLevel(frames.first().first().value<QVideoFrame>()), 100, 1);
}

TEST(FolderSource, AFolderFoundEmptyOrMissingIsReadAgainAtTheNextStart)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QString folder;
    } cases[] = {
        {"empty", dir.filePath(QStringLiteral("empty"))},
        {"missing", dir.filePath(QStringLiteral("missing"))},
        {"a file where the folder should be", dir.filePath(QStringLiteral("file"))},
    };
    // Only the first folder is made, and a plain file is written where the third folder would be;
    // the second path stays absent.
    ASSERT_TRUE(QDir().mkpath(cases[0].folder));
    ASSERT_TRUE(WriteTestFile(cases[2].folder));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TImageFolderFrameSource source(c.folder, 0);
        QSignalSpy failed(&source, &IFrameSource::Failed);
        source.SetActive(true);
        EXPECT_FALSE(source.IsActive());
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.first().at(0).value<TFrameSourceError>(), TFrameSourceError::CameraFailed);
        // The plain file must be removed before mkpath can put a folder at that path.
        if (QFileInfo(c.folder).isFile()) {
            ASSERT_TRUE(QFile::remove(c.folder));
        }
        ASSERT_TRUE(QDir().mkpath(c.folder));
        ASSERT_TRUE(Level(50).save(QDir(c.folder).filePath(QStringLiteral("later.png"))));
        // The same source, started again, looks at the folder anew: it now holds later.png, so it
        // starts without a second Failed.
        source.SetActive(true);
        EXPECT_TRUE(source.IsActive());
        EXPECT_EQ(failed.size(), 1);
        EXPECT_TRUE(source.DeliverNextFrame());
    }
}

TEST(FolderSource, ImagesLargerThanACameraGivesStopTheSourceWithTheirSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(Level(80).save(dir.filePath(QStringLiteral("a.png"))));
    // 42 megapixels, one bit each: the size is read from the header, the pixels never.
    QImage huge(7000, 6000, QImage::Format_Mono);
    huge.fill(1);
    ASSERT_TRUE(huge.save(dir.filePath(QStringLiteral("b.png"))));
    // ImageTooLarge accepts 7680 × 4320, about 33.2 million pixels, and refuses 7000 × 6000, 42
    // million, so its bound lies between the two.
    ASSERT_TRUE(ImageTooLarge(huge.size()));
    ASSERT_FALSE(ImageTooLarge(QSize(7680, 4320))); // an 8K camera frame is taken
    TImageFolderFrameSource source(dir.path(), 0);
    QSignalSpy failed(&source, &IFrameSource::Failed);
    source.SetActive(true);
    // a.png comes first in name order and is delivered; b.png is refused at the next delivery,
    // which stops the source and reports the file's name and size.
    ASSERT_TRUE(source.DeliverNextFrame());
    EXPECT_FALSE(source.DeliverNextFrame());
    EXPECT_FALSE(source.IsActive());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().at(0).value<TFrameSourceError>(), TFrameSourceError::CameraFailed);
    EXPECT_EQ(failed.first().at(1).toString(), QStringLiteral("b.png: 7000 × 6000"));
}

TEST(FolderSource, AFolderOfUnreadableImagesEndsLikeAnEmptyOne)
{
    QTemporaryDir dir;
    for (const char *name : {"a.png", "b.jpg"})
        ASSERT_TRUE(WriteTestFile(dir.filePath(QString::fromLatin1(name)), "not an image"));
    TImageFolderFrameSource source(dir.path(), 0);
    QSignalSpy failed(&source, &IFrameSource::Failed);
    source.SetActive(true);
    // Neither file decodes as an image, so the first delivery already finds nothing to give, and
    // the source stops with one Failed, as an empty folder does.
    EXPECT_FALSE(source.DeliverNextFrame());
    EXPECT_FALSE(source.IsActive());
    EXPECT_EQ(failed.size(), 1);
}

TEST(FolderSource, TheCameraScannerShowsTheRefusalAndTakesTheFolderAgainLater)
{
    TScannerRig rig;
    TZXingDelphi_BarCodeScanner *camera = rig.Start();
    ASSERT_TRUE(camera);
    // Started before any image is added, the camera stays off and the refusal is the one message
    // shown.
    EXPECT_FALSE(camera->CameraActive());
    ASSERT_EQ(rig.Messages.size(), 1);
    rig.AddImage(QStringLiteral("code.png"), BarcodeImage(ZXing::BarcodeFormat::Code128, "R100"));
    // A triggered scan takes the folder again; with code.png now present the camera runs and no
    // further message is added.
    rig.Scanner.DoTriggerScan();
    EXPECT_TRUE(camera->CameraActive());
    EXPECT_EQ(rig.Messages.size(), 1);
    // Stepping stops once a decode completes; its text must be the Code 128 content that was
    // drawn.
    ASSERT_TRUE(rig.StepUntilDecoded());
    ASSERT_EQ(rig.Completed.size(), 1);
    EXPECT_EQ(rig.Completed.first().second, QStringLiteral("R100"));
}
