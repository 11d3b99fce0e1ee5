package velkor;

/**
 * The image as a save would write it: the save image with every edit the window holds written
 * into a copy. A text that would be refused is left out of the copy, as the save leaves that
 * value as stored; {@code refused} tells that such a text is showing, an edit no save takes.
 */
final class EditedImage {
    final int[] bytes;
    final boolean refused;

    EditedImage(int[] bytes, boolean refused) {
        this.bytes = bytes;
        this.refused = refused;
    }
}
