import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.net.JarURLConnection;
import java.net.MalformedURLException;
import java.net.URISyntaxException;
import java.net.URL;
import java.security.Permission;
import java.util.jar.JarFile;

/**
 * A connection to an entry of the application's archive, whose bytes come from memory. Its URL is
 * the entry's "jar:" URL (the executable + "!/" + name): the jar file itself, for code that asks
 * for it, is the executable opened as a jar (as java -jar gives the application's jar). Where the
 * executable is not known the URL is "file:///" + name, the form of earlier launchers: then the
 * connection names no jar file.
 */
public class MemoryURLConnection extends JarURLConnection {
    /** What JarURLConnection is given for a "file:" URL: an entry of no named jar. */
    private static final String NO_JAR = "jar:file:!/";

    private final byte[] data;
    private final boolean inJar;
    private JarFile jar;

    public MemoryURLConnection(URL url, byte[] data) throws MalformedURLException {
        super("jar".equals(url.getProtocol()) ? url : new URL(NO_JAR));
        this.url = url; // the URL asked for, in either form
        this.data = data;
        this.inJar = "jar".equals(url.getProtocol());
    }

    public void connect() {
        connected = true;
    }

    public InputStream getInputStream() {
        connect();
        return new ByteArrayInputStream(data);
    }

    public int getContentLength() {
        return data.length;
    }

    public long getContentLengthLong() {
        return data.length;
    }

    public String getContentType() {
        String type = guessContentTypeFromName(getEntryName());
        return type != null ? type : "content/unknown";
    }

    /** Reading memory needs no permission. */
    public Permission getPermission() {
        return null;
    }

    public String getEntryName() {
        return inJar ? super.getEntryName() : url.getFile().substring(1);
    }

    /** The executable's file URL; null where the executable is not known. */
    public URL getJarFileURL() {
        return inJar ? super.getJarFileURL() : null;
    }

    public synchronized JarFile getJarFile() throws IOException {
        if (!inJar) {
            throw new FileNotFoundException(url + ": the archive's file is not known");
        }
        if (jar == null) {
            try {
                jar = new JarFile(new File(getJarFileURL().toURI()));
            } catch (URISyntaxException e) {
                throw new IOException(e);
            }
        }
        return jar;
    }
}
