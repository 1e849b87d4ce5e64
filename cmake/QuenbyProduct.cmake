# What makes the built programs a product: the maker's identity and web host, and the version the
# programs show. Included before src/.

set(QUENBY_PRODUCT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(QUENBY_COMPANY_NAME "Vellmore")
set(QUENBY_LEGAL_COPYRIGHT "Copyright (c) 2026 Vellmore")
set(QUENBY_WEB_HOST "www.vellmore.com" CACHE STRING "Host of the maker's web site that the product page lives on")
set(QUENBY_APP_ID "com.vellmore.Quenby")
