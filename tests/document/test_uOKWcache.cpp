/*
 * Checks how a hypertext keeps loaded pictures for its image objects and when it lets them go.
 * Most tests register images with AddImage, cache an empty picture for each through Cache, and
 * then watch the number and order of the entries. A control is tied to an entry only by the
 * picture pointer it reports, so eviction, uncaching and flushing show up as calls on
 * FakeImageControl. The last test takes the full way through GetPicture, which loads the data
 * itself before caching it.
 */
#include <functional>

#include "PictureTestKit.h"

namespace tavora {
namespace {

using testkit::ReadFile;

// A page control showing a picture, recording what the cache does to it.
struct FakeImageControl : IImageControl {
    const TOKWpicture* shown = nullptr;
    int stops = 0, drops = 0;
    std::function<void()> onDrop;
    const TOKWpicture* ShownPicture() const override { return shown; }
    void StopAnimation() override { ++stops; }
    // Clears shown before running onDrop, so a callback that enters the cache again finds this
    // control already showing nothing.
    void DropPicture() override {
        ++drops;
        shown = nullptr;
        if (onDrop) onDrop();
    }
};

class ImageCacheTest : public testkit::HypertextTest {
protected:
    // A registered image object holding a picture file's bytes.
    TOKWoggetto* AddImage(const std::string& fixture = "tiny.gif") {
        // The data and file name are in place before Register(-1), which takes any slot. From then
        // on the tests use the pointer but never delete the object.
        auto* image = new TOKWoggetto;
        image->SetKind(immagine);
        image->SetHypertext(set.get());
        image->Release();
        image->InitNew();
        image->SetMainBlock(std::make_unique<TMemoryStream>(ReadFile(testkit::Pictures + fixture)));
        image->SetFileName(fixture);
        image->Register(-1);
        return image;
    }
    // Offers a new empty picture on each call. Use the returned pointer: if the image already has
    // an entry, that older picture comes back instead of the one passed in.
    TOKWpicture* Cache(TOKWoggetto& image) { return set->CachePicture(image, std::make_unique<TOKWpicture>()); }
};

TEST_F(ImageCacheTest, The21stPictureEvictsTheOldestAndClearsItsControls) {
    ASSERT_EQ(set->MaxCacheImg, 20);
    std::vector<TOKWoggetto*> images;
    std::vector<TOKWpicture*> pictures;
    // Fills the cache exactly to its limit of 20, so nothing is evicted yet and entry 0 belongs to
    // images[0].
    for (int i = 0; i < 20; ++i) {
        images.push_back(AddImage());
        pictures.push_back(Cache(*images.back()));
    }
    FakeImageControl showsOldest, showsSecond, showsNothing;
    showsOldest.shown = pictures[0];
    showsSecond.shown = pictures[1];
    set->AddImageControl(&showsOldest);
    set->AddImageControl(&showsSecond);
    set->AddImageControl(&showsNothing);
    set->AddImageControl(&showsOldest);  // listed once
    set->AddImageControl(nullptr);
    EXPECT_EQ(set->CachedPictureCount(), 20u);

    TOKWoggetto* last = AddImage();
    Cache(*last);
    EXPECT_EQ(set->CachedPictureCount(), 20u);
    EXPECT_EQ(set->GetCachedPicture(*images[0]), nullptr);
    EXPECT_FALSE(images[0]->PictureCached());
    // The remaining entries move down by one: images[1] goes from position 1 to 0, and the new
    // picture takes position 19.
    EXPECT_EQ(set->CachedObjectAt(0), images[1]);
    EXPECT_EQ(set->CachedObjectAt(19), last);
    // The control was added twice, yet it is stopped and dropped once.
    EXPECT_EQ(showsOldest.stops, 1);
    EXPECT_EQ(showsOldest.drops, 1);
    EXPECT_EQ(showsSecond.drops, 0);
    EXPECT_EQ(showsNothing.drops, 0);

    // The control was taken off the list: dropping the next entry leaves it alone.
    showsOldest.shown = pictures[1];
    set->UncachePicture(*images[1]);
    EXPECT_EQ(showsOldest.drops, 1);
    EXPECT_EQ(showsSecond.drops, 1);
    // This control never showed a dropped picture, so it is still listed. It has to come off here
    // because the hypertext belongs to the fixture and outlives this local.
    set->RemoveImageControl(&showsNothing);
}

TEST_F(ImageCacheTest, AnEntryIsKeptAndOnlyImagesAreCached) {
    TOKWoggetto* image = AddImage();
    TOKWpicture* first = Cache(*image);
    ASSERT_NE(first, nullptr);
    // The second call brings another picture object, but the first one stays, so pointers that
    // controls already hold remain valid.
    EXPECT_EQ(Cache(*image), first);
    EXPECT_EQ(set->CachedPictureCount(), 1u);

    TOKWoggetto link;
    link.SetKind(internetLink);
    EXPECT_EQ(Cache(link), nullptr);
    EXPECT_EQ(responder.texts, std::vector<std::string>{"What happens? Image cache bug?"});
    EXPECT_EQ(set->GetCachedPicture(link), nullptr);
}

TEST_F(ImageCacheTest, ACapacityBelowOneStillKeepsThePictureJustCached) {
    // With a capacity of 0, caching b evicts a, but b's own entry must survive because the caller
    // is handed a pointer to it.
    set->MaxCacheImg = 0;
    TOKWoggetto* a = AddImage();
    TOKWoggetto* b = AddImage();
    Cache(*a);
    TOKWpicture* picture = Cache(*b);
    EXPECT_EQ(set->CachedPictureCount(), 1u);
    EXPECT_EQ(set->GetCachedPicture(*b), picture);
}

TEST_F(ImageCacheTest, ReleasingOrDestroyingAnImageDropsItsEntry) {
    TOKWoggetto* kept = AddImage();
    TOKWoggetto* released = AddImage();
    Cache(*kept);
    Cache(*released);
    released->Release();
    EXPECT_EQ(set->CachedPictureCount(), 1u);

    {
        // Never registered, but cached all the same: the count goes from 1 to 2 and falls back to
        // 1 when the object is destroyed at the closing brace.
        TOKWoggetto loose;
        loose.SetKind(immagine);
        loose.SetHypertext(set.get());
        Cache(loose);
        EXPECT_EQ(set->CachedPictureCount(), 2u);
    }
    EXPECT_EQ(set->CachedPictureCount(), 1u);
    EXPECT_EQ(set->CachedObjectAt(0), kept);

    // A page image lets go of the entries of its main and rollover images.
    auto page = set->AddImmagineNew(kept);
    ASSERT_TRUE(page);
    page->ReleasePicture();
    EXPECT_EQ(set->CachedPictureCount(), 0u);
}

TEST_F(ImageCacheTest, AFlushIsNotRestartedByAControlCallingBack) {
    TOKWoggetto* a = AddImage();
    TOKWoggetto* b = AddImage();
    FakeImageControl control, bystander;
    control.shown = Cache(*a);
    Cache(*b);
    set->AddImageControl(&control);
    set->AddImageControl(&bystander);
    std::size_t seenDuringCallback = 0;
    // Runs in the middle of the outer flush. The count of 2 read here shows that the nested flush
    // removed nothing and that both entries are still present while controls are being told.
    control.onDrop = [&] {
        set->FlushImageCache();  // a control going away calls back in: nothing happens
        set->RemoveImageControl(&control);
        seenDuringCallback = set->CachedPictureCount();
    };
    // The cached picture was default-constructed and holds no GIF, so being in the cache is not
    // enough for a true result.
    EXPECT_FALSE(set->IsCachedGif(control.shown));
    set->FlushImageCache();
    EXPECT_EQ(seenDuringCallback, 2u);
    EXPECT_EQ(control.stops, 1);
    EXPECT_EQ(control.drops, 1);
    EXPECT_EQ(bystander.drops, 0);
    EXPECT_EQ(set->CachedPictureCount(), 0u);
    EXPECT_FALSE(a->PictureCached());
    EXPECT_FALSE(b->PictureCached());
}

TEST_F(ImageCacheTest, GetPictureExtractsLoadsSizesAndCachesOnce) {
    TOKWoggetto* image = AddImage("anim3.gif");
    // A wrong width set beforehand, so the 6 below can only come from GetPicture writing the real
    // size into the record.
    image->Rec().Set<rec::image::Width>(1);
    TOKWpicture* picture = image->GetPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Kind(), TGraphicKind::Gif);
    EXPECT_TRUE(set->IsCachedGif(picture));
    EXPECT_EQ(image->Rec().Get<rec::image::Width>(), 6);
    EXPECT_EQ(image->Rec().Get<rec::image::Height>(), 5);
    // The data now lies in the temp folder, under the archive name.
    EXPECT_FALSE(image->HasMainBlock());
    EXPECT_EQ(image->ExternalFileName, set->GetTempFolder() + "/anim3.gif");
    EXPECT_EQ(picture->ImageNameL(), image->ExternalFileName);
    EXPECT_EQ(image->GetPicture(), picture);
    EXPECT_EQ(set->CachedPictureCount(), 1u);
}

}  // namespace
}  // namespace tavora
