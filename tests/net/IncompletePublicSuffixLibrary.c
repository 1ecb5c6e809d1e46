/* A stand-in for a libpsl that lacks one of the functions the public suffix list is read
   through (psl_free). What it has answers that no domain is a public suffix, so a list read
   from it all the same would let a cookie reach every host of a registered domain's parent. */

static int list;

void *psl_latest(const char *file)
{
    (void)file;
    return &list;
}

int psl_is_public_suffix2(const void *context, const char *domain, int type)
{
    (void)context;
    (void)domain;
    (void)type;
    return 0;
}
