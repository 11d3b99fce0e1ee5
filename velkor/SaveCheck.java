package velkor;

/**
 * The checksum check under the name its users start it by,
 * {@code java -cp velkor.jar velkor.SaveCheck FILE}; the check itself is {@link velkor.save.SaveCheck}.
 */
public final class SaveCheck {
    private SaveCheck() {
    }

    public static void main(String[] args) {
        velkor.save.SaveCheck.main(args);
    }
}
