/* A libvips pipeline of the shape of the Grunge look, for the side-by-side
 * benchmark of the command-line renderer (bench/cli_bench.sh): decode a JPEG,
 * fade its dark parts to black through a soft threshold of its grey, tone it
 * towards one colour, lay two texture layers (each stretched over the whole
 * photo, bilinear, used as the coverage of a colour) and a border in a paper
 * colour over it, and write a JPEG at quality 100 without chroma subsampling.
 * libvips streams the image through the whole pipeline in tiles on all its
 * threads, which is the shape the renderer is compared with.
 *
 *   vips_pipeline IN.jpg OUT.jpg TEXTURE1 TEXTURE2 BORDER
 */
#include <vips/vips.h>

#include <stdio.h>

/* picture * (1 - k * mask) + colour * (k * mask), mask = texture / 255 */
static VipsImage* layer(VipsObject* scope, VipsImage* picture, VipsImage* mask, double r, double g,
                        double b, double k) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 6);
    double scale[1] = {k / 255.0};
    double zero[1] = {0};
    double one[1] = {1};
    double minus[1] = {-1};
    double colour[3] = {r, g, b};
    /* a = k * m; out = picture + a * (colour - picture) */
    if (vips_linear(mask, &t[0], scale, zero, 1, NULL) ||
        vips_linear(picture, &t[1], minus, zero, 1, NULL) ||
        vips_linear(t[1], &t[2], one, colour, 3, NULL) || vips_multiply(t[2], t[0], &t[3], NULL) ||
        vips_add(picture, t[3], &t[4], NULL))
        return NULL;
    return t[4];
}

/* The mask of a texture stretched over width x height pixels, one band. */
static VipsImage* stretched(VipsObject* scope, const char* path, int width, int height) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 3);
    if (!(t[0] = vips_image_new_from_file(path, NULL)))
        return NULL;
    if (vips_extract_band(t[0], &t[1], 0, NULL) ||
        vips_resize(t[1], &t[2], (double)width / t[1]->Xsize, "vscale",
                    (double)height / t[1]->Ysize, "kernel", VIPS_KERNEL_LINEAR, NULL))
        return NULL;
    return t[2];
}

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]))
        vips_error_exit(NULL);
    if (argc != 6) {
        fprintf(stderr, "usage: %s IN.jpg OUT.jpg TEXTURE1 TEXTURE2 BORDER\n", argv[0]);
        return 2;
    }
    VipsObject* scope = VIPS_OBJECT(vips_image_new());
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 16);
    if (!(t[0] = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_SEQUENTIAL, NULL)))
        vips_error_exit(NULL);
    const int w = t[0]->Xsize, h = t[0]->Ysize;
    /* Fade: grey soft-thresholded at 0..50, black merged through it. */
    double greyWeights[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    double fadeScale[1] = {-255.0 / 50.0}, fadeOffset[1] = {255.0};
    double toneMatrix[9] = {0.393, 0.769, 0.189, 0.349, 0.686, 0.168, 0.272, 0.534, 0.131};
    if (vips_recomb(t[0], &t[1], vips_image_new_matrix_from_array(3, 1, greyWeights, 3), NULL) ||
        vips_linear(t[1], &t[2], fadeScale, fadeOffset, 1, NULL) ||
        vips_linear(t[0], &t[3], (double[]){1}, (double[]){0}, 1, NULL))
        vips_error_exit(NULL);
    VipsImage* faded = layer(scope, t[3], t[2], 0, 0, 0, 1.0);
    if (!faded ||
        vips_recomb(faded, &t[4], vips_image_new_matrix_from_array(3, 3, toneMatrix, 9), NULL))
        vips_error_exit(NULL);
    VipsImage* m1 = stretched(scope, argv[3], w, h);
    VipsImage* m2 = stretched(scope, argv[4], w, h);
    VipsImage* mb = stretched(scope, argv[5], w, h);
    if (!m1 || !m2 || !mb)
        vips_error_exit(NULL);
    VipsImage* l1 = layer(scope, t[4], m1, 60, 40, 20, 0.5);
    VipsImage* l2 = l1 ? layer(scope, l1, m2, 20, 20, 20, 0.35) : NULL;
    /* The border: paper where the border mask is dark. */
    if (!l2 || vips_invert(mb, &t[5], NULL))
        vips_error_exit(NULL);
    VipsImage* framed = layer(scope, l2, t[5], 245, 240, 225, 1.0);
    if (!framed || vips_cast(framed, &t[6], VIPS_FORMAT_UCHAR, NULL) ||
        vips_jpegsave(t[6], argv[2], "Q", 100, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF,
                      NULL))
        vips_error_exit(NULL);
    g_object_unref(scope);
    vips_shutdown();
    return 0;
}
