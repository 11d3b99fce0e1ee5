import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;
import testsupport.SaveFixture;

/** The test fixture itself: checksums it stores are the ones the editor must agree with. */
class FixtureTest {
    @Test
    void checksumOfAllFfContentOfAreaOne() {
        SaveFixture f = new SaveFixture();
        for (int i = 60; i <= 4135; i++) {
            f.set1(0, i, 0xFF);
        }
        f.fixChecksums();
        assertEquals(1039380, SaveFixture.storedChecksum(f.bytes, 0));
        assertEquals(0x14, f.get1(0, 56));
        assertEquals(0xDC, f.get1(0, 57));
        assertEquals(0x0F, f.get1(0, 58));
        assertEquals(0x00, f.get1(0, 59));
    }
}
