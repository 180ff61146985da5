// The consumer's own bundle, as small as a bundle gets: the entry point through which the
// framework hands over the bundle context.
extern "C" __attribute__((visibility("default"))) void
_us_set_bundle_context_instance_consumer_bundle(void*)
{
}
