// Placeholder translation unit for a module folder that holds no sources yet.
