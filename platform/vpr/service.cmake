wakeup_platform_service(VPR vpr_engine vpr)
