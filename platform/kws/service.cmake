wakeup_platform_service(KWS kws_engine kws)
