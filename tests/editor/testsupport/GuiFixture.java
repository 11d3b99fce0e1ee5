package testsupport;

import java.io.IOException;
import java.nio.file.Paths;
import java.util.Map;
import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.BeforeAllCallback;
import org.junit.jupiter.api.extension.ExtensionContext;

/**
 * What every window test class shares: the item catalogs it asks for are in itemData/ of the
 * working folder before its first test, and every window of the process is disposed after each
 * test. {@code @ExtendWith(GuiFixture.class)} leaves the catalogs alone,
 * {@code @ExtendWith(GuiFixture.ShippedCatalogs.class)} copies the shipped ones; a static
 * {@code @RegisterExtension} field made by {@link #catalogs} writes the given ones. Declared by
 * annotation, the fixture is not loaded with the test class, so that class's static helpers
 * still serve a probe run where JUnit is not on the class path (as another user).
 */
public class GuiFixture implements BeforeAllCallback, AfterEachCallback {
    private interface Catalogs {
        void write() throws IOException;
    }

    private final Catalogs catalogs;

    public GuiFixture() {
        this(() -> { });
    }

    private GuiFixture(Catalogs catalogs) {
        this.catalogs = catalogs;
    }

    /** The shipped catalogs (SaveFixture.installCatalogs). */
    public static final class ShippedCatalogs extends GuiFixture {
        public ShippedCatalogs() {
            super(SaveFixture::installCatalogs);
        }
    }

    /** Exactly these catalogs (SaveFixture.writeCatalogs). */
    public static GuiFixture catalogs(Map<String, String> files) {
        return new GuiFixture(() -> SaveFixture.writeCatalogs(files));
    }

    @Override
    public void beforeAll(ExtensionContext context) throws IOException {
        catalogs.write();
        // Crash-recovery records of an earlier run that was stopped would be offered at start.
        String state = System.getenv("XDG_STATE_HOME");
        if (state != null) {
            SaveFixture.deleteTree(Paths.get(state, "velkor", "recovery"));
        }
    }

    @Override
    public void afterEach(ExtensionContext context) {
        Gui.disposeAll();
    }
}
